#include "messages/MessageReceiver.h"

#include "core/Ansi.h"
#include "core/TextUtil.h"
#include "platform/FreedMemory.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {
const QByteArray kPartMarker("KVPALAVEROPART");
constexpr qsizetype kMaxPartLength = 300;
const QByteArray kCrLf("\r\n");

// The first line of a message, as the notice shows it.
QString firstLine(const QByteArray& text) {
    qsizetype end = text.size();
    for (const char c : {'\r', '\n'}) {
        const qsizetype at = text.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    return Ansi::toUnicode(text.left(end));
}

// The pane replaces only a head of whole lines.
bool isWholeLines(const QByteArray& head) {
    return head.endsWith('\n') || head.endsWith('\r');
}
} // namespace

TMessageReceiver::TMessageReceiver(IReceiveView& view, const ILiveSettings& settings, ISound& sound,
                                   TMessageLog& log, QObject* parent)
    : QObject(parent), FView(view), FSettings(settings), FSound(sound), FLog(log) {
    FFlushTimer.setSingleShot(true);
    connect(&FFlushTimer, &QTimer::timeout, this, &TMessageReceiver::flushWhenDue);
    connect(&FLog, &TMessageLog::historyCleared, this, [this] { FReceivedText.clear(); });
}

QByteArray TMessageReceiver::olderDroppedLine() {
    return QByteArrayLiteral("(\xc4ltere Nachrichten wurden ausgeblendet.)");
}

qsizetype TMessageReceiver::dropOldest(QByteArray& text, qsizetype keep, const QByteArray& boundary,
                                       QByteArray* dropped) {
    const QByteArray marker = olderDroppedLine() + kCrLf;
    const qsizetype room = keep - marker.size();
    if (text.size() <= keep || room <= 0)
        return 0;
    const qsizetype cut = text.size() - room;
    qsizetype from = text.indexOf(boundary, cut);
    if (from < 0) {
        // One message longer than the bound: its newest lines.
        from = text.indexOf('\n', cut);
        from = from < 0 ? cut : from + 1;
    }
    if (dropped)
        *dropped = text.left(from);
    text = marker + text.mid(from);
    return from;
}

void TMessageReceiver::ShowReceivedMessage(const TDatagram& datagram) {
    const QByteArray& payload = datagram.payload;
    const QByteArray& sender = datagram.senderName;
    notePaneStep();
    QByteArray text = payload;

    if (payload.startsWith(kPartMarker)) {
        text = payload.mid(kPartMarker.size(), kMaxPartLength);
        FPendingText += text;
        FReceivedText += text;
        keepBounded();
        FLog.queueForLog(TMessageLog::continuationEntry(text));
    } else {
        if (FSettings.beepEnabled())
            PlayArrivalSignal();
        if (!FPendingText.isEmpty())
            FPendingText += kCrLf + TMessageLog::separatorLine() + kCrLf;
        const QByteArray timestamp = FLog.timestampText();
        // What is shown names the sender visibly; the log keeps its bytes.
        const QByteArray shownSender = TextUtil::visibleName(sender);
        FPendingText += TMessageLog::messageBlock(shownSender, timestamp, payload);
        FReceivedText += TMessageLog::receivedEntry(shownSender, timestamp, payload);
        keepBounded();
        FLog.queueForLog(TMessageLog::receivedEntry(sender, timestamp, payload));
        if (!FView.hasDraft())
            FView.setRecipientText(sender);
    }

    FNoticeSender = TextUtil::visibleName(Ansi::toUnicode(sender));
    FNoticeLine = firstLine(text);
    if (!payload.startsWith(kPartMarker))
        ++FNoticeCounts[FNoticeSender];
    // Waiting out the gap only while the flood lasts: the message after it is
    // shown and logged in its own turn, with everything gathered before it.
    if (!FFlushTimer.isActive() || (FFlushTimer.interval() > 0 && !underLoad()))
        FFlushTimer.start(0);
}

void TMessageReceiver::emitNotice() {
    const int count = std::max(1, FNoticeCounts.value(FNoticeSender));
    FNoticeCounts.clear();
    Q_EMIT noticeRequested(std::exchange(FNoticeSender, {}), std::exchange(FNoticeLine, {}), count);
}

void TMessageReceiver::notePaneStep() {
    if (FGathered)
        return;
    FGathered = true;
    FPaneFrom = FPaneInStep ? FPendingText.size() : -1;
    FPaneHeadOld.clear();
}

void TMessageReceiver::notePaneHeadDropped(const QByteArray& dropped) {
    const qsizetype marker = olderDroppedLine().size() + kCrLf.size();
    // After an earlier drop in this turn the text begins with the marker line,
    // which stands for FPaneHeadOld already.
    const qsizetype known = FPaneHeadOld.isEmpty() ? 0 : marker;
    if (FPaneFrom < 0 || dropped.size() > FPaneFrom || dropped.size() < known) {
        FPaneFrom = -1; // what is dropped was not shown yet: the pane is set anew
        return;
    }
    FPaneHeadOld += dropped.mid(known);
    FPaneFrom += marker - dropped.size();
}

bool TMessageReceiver::underLoad() const {
    return FUnderLoad && FUnderLoad();
}

void TMessageReceiver::flushWhenDue() {
    if (FSinceFlush.isValid() && underLoad()) {
        const qint64 wait = FFlushGapMs - FSinceFlush.elapsed();
        if (wait > 0) {
            FFlushTimer.start(int(wait));
            return;
        }
    }
    flush();
}

void TMessageReceiver::flush() {
    FFlushTimer.stop();
    if (!FGathered) {
        FLog.flushLog();
        return;
    }
    FGathered = false;
    updatePane();
    Q_EMIT messageViewRequested();
    emitNotice();
    // A failed log write opens a box whose modal loop may handle further
    // datagrams; they are gathered and flushed anew inside it.
    FLog.flushLog();
    FSinceFlush.start();
}

void TMessageReceiver::keepBounded() {
    // In both texts every message but the first begins with its separator line.
    const QByteArray boundary = TMessageLog::separatorLine() + kCrLf + "Nachricht von ";
    QByteArray dropped;
    bool cut = false;
    if (FPendingText.size() > kMaxKeptText && dropOldest(FPendingText, kKeptAfterCut, boundary, &dropped)) {
        notePaneHeadDropped(dropped);
        cut = true;
    }
    if (FReceivedText.size() > kMaxKeptText)
        cut = dropOldest(FReceivedText, kKeptAfterCut, boundary) > 0 || cut;
    // The texts and the pane's document keep their bound, but what they freed
    // lies in the allocator's free lists in pieces of every size: given back
    // at each cut, the program's memory levels off instead of growing with
    // every message in the tray for weeks.
    if (cut)
        QTimer::singleShot(0, this, [] { ReleaseFreedMemory(); });
}

void TMessageReceiver::updatePane() {
    const QByteArray headOld = std::exchange(FPaneHeadOld, {});
    const bool inStep = FPaneFrom >= 0 && FPendingText.size() >= FPaneFrom;
    if (inStep && (headOld.isEmpty() || isWholeLines(headOld))) {
        if (!headOld.isEmpty())
            Q_EMIT headReplaced(headOld, olderDroppedLine() + kCrLf);
        if (FPendingText.size() > FPaneFrom)
            Q_EMIT textAppended(FPendingText.mid(FPaneFrom));
    } else {
        Q_EMIT textReset(FPendingText);
    }
    FPaneInStep = true;
}

void TMessageReceiver::PlayArrivalSignal() {
    if (!FSettings.beepEnabled())
        return;
    if (!FSound.isPlaying()) {
        QList<TTone> tones;
        for (int i = 0; i < 3; ++i)
            tones.append(TTone{400 + 30 * i, 25});
        FSound.playTones(tones);
    }
    if (FSettings.soundEnabled()) {
        const QString file = FSettings.soundFileName();
        const QFileInfo info(file);
        // A file that has grown beyond the bound since it was chosen is not read.
        if (!file.isEmpty() && info.isFile() && info.size() <= ISound::kMaxFileBytes)
            FSound.playFile(file);
    }
}

void TMessageReceiver::clearPending() {
    FPendingText.clear();
    FPaneInStep = false;
    FPaneFrom = -1;
    FPaneHeadOld.clear();
}

void TMessageReceiver::putAway() {
    FPendingText.clear();
    leavePane();
}

void TMessageReceiver::showReceivedText() {
    Q_EMIT textReset(FReceivedText);
    leavePane();
}

void TMessageReceiver::leavePane() {
    FPaneInStep = false;
    FPaneFrom = -1;
    FPaneHeadOld.clear();
    // Gathered messages still get their notice; their log entries stay gathered.
    if (FGathered) {
        FGathered = false;
        emitNotice();
    }
}
