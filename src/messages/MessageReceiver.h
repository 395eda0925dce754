#pragma once

#include "messages/MessageLog.h"
#include "net/Datagram.h"
#include "platform/Sound.h"
#include "settings/LiveSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// What the receiver asks of the main window for a reply: whether the editor
// holds text that has not been sent (its recipient then stays), and the
// recipient to preset.
class IReceiveView {
  public:
    virtual ~IReceiveView() = default;
    virtual bool hasDraft() const = 0;
    virtual void setRecipientText(const QByteArray& sender) = 0;
};

// Receiving DATA payloads. The receiver owns the messages of this run: the
// pending text (what the message pane shows since the window was last put
// away) and the received text ("Eingegangene Nachrichten"). The pane and the
// window follow it through its signals.
//
// The pending text and the received text each keep at most kMaxKeptText
// bytes: beyond that the oldest whole messages are dropped (down to
// kKeptAfterCut, so that this happens once per a quarter of the bound), and the
// text begins with olderDroppedLine(). The log keeps everything.
class TMessageReceiver : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype kMaxKeptText = 1024 * 1024;
    static constexpr qsizetype kKeptAfterCut = kMaxKeptText * 3 / 4;
    // "(Ältere Nachrichten wurden ausgeblendet.)", Windows-1252.
    static QByteArray olderDroppedLine();
    // Drops the oldest whole messages of `text` down to at most `keep` bytes,
    // each message beginning with `boundary`; puts olderDroppedLine() and CR LF
    // before what is kept. With no message beginning in the newest `keep` bytes,
    // the newest bytes from a line start are kept. Returns how many bytes of the
    // old text were dropped (those put in `dropped` when given), 0 when none.
    static qsizetype dropOldest(QByteArray& text, qsizetype keep, const QByteArray& boundary,
                                QByteArray* dropped = nullptr);

    // Clearing the history (`log`) empties the received text.
    TMessageReceiver(IReceiveView& view, const ILiveSettings& settings, ISound& sound, TMessageLog& log,
                     QObject* parent = nullptr);

    // The shortest time between two flushes under load: while datagrams are
    // flooding in, the pane is laid out, the window shown and the log appended
    // to this often at most.
    static constexpr int kFlushGapMs = 25;

    // The payload of a data datagram: a whole message, or a continuation
    // ("KVPALAVEROPART" + up to 300 characters) of the message shown last.
    // Reports nothing. The texts, the recipient (the sender, unless the editor
    // holds a draft, whose recipient stays) and the arrival signal are done at
    // once; the pane, the window, the notice and the log entry are gathered and
    // done in the next event-loop turn (flush()); while the load test says
    // datagrams are flooding in, once the flush gap since the last flush has passed.
    void ShowReceivedMessage(const TDatagram& datagram);
    // Shows and logs what was gathered: the pane updated once, the window shown,
    // the notice for the newest message, the entries in one append.
    void flush();
    void setLoadTest(std::function<bool()> underLoad) { FUnderLoad = std::move(underLoad); }
    void setFlushGap(int milliseconds) { FFlushGapMs = milliseconds; }
    // Three short tones when "Ton" is on, then the sound file when "Sound" is on too.
    void PlayArrivalSignal();

    // Windows-1252, CR LF line breaks.
    const QByteArray& pendingText() const { return FPendingText; }
    const QByteArray& receivedText() const { return FReceivedText; }

    // A message was sent: the pending text is emptied. The pane keeps what it
    // shows until the next message, which sets its whole text.
    void clearPending();
    // The window was put away: the pending text is emptied, and messages
    // gathered in this turn get their notice now (they are logged, not shown).
    void putAway();
    // "Eingegangene Nachrichten": the pane shows the received text; messages
    // gathered in this turn get their notice now.
    void showReceivedText();

  Q_SIGNALS:
    // The pane shows `text` in place of what it showed.
    void textReset(const QByteArray& text);
    // The pane adds `added` at the end of what it shows.
    void textAppended(const QByteArray& added);
    // The oldest whole messages were dropped: the pane's text begins with
    // `oldHead` (whole lines), which `newHead` (the marker line) replaces.
    void headReplaced(const QByteArray& oldHead, const QByteArray& newHead);
    // A message arrived: the message view is shown without taking the focus.
    void messageViewRequested();
    // The arrival notice for the newest message of a turn: its sender (as the
    // header shows it), its first line, and how many messages of this sender
    // the turn gathered.
    void noticeRequested(const QString& sender, const QString& firstLine, int count);

  private:
    void flushWhenDue();
    void emitNotice();
    bool underLoad() const;
    // A message of this turn arrives: the first notes how far the pane shows the pending text.
    void notePaneStep();
    // The pending text lost its first `dropped.size()` bytes to the marker line.
    void notePaneHeadDropped(const QByteArray& dropped);
    void updatePane();
    // The pane shows something else now, or the window was put away.
    void leavePane();
    // Drops the oldest messages of the pending and the received text beyond the bound.
    void keepBounded();

    IReceiveView& FView;
    const ILiveSettings& FSettings;
    ISound& FSound;
    TMessageLog& FLog;
    QByteArray FPendingText;
    QByteArray FReceivedText;
    // The pane shows the pending text as of the last flush.
    bool FPaneInStep = false;
    // Gathered since the last flush; the pane shows the pending text up to
    // FPaneFrom (-1: it does not show the pending text).
    bool FGathered = false;
    qsizetype FPaneFrom = -1;
    // Dropped from the pending text in this turn while the pane was in step:
    // the pane's text begins with FPaneHeadOld, which becomes the marker line.
    QByteArray FPaneHeadOld;
    // The notice of this turn: the newest message's sender and first line, and
    // the messages of each sender.
    QString FNoticeSender;
    QString FNoticeLine;
    QHash<QString, int> FNoticeCounts;
    QTimer FFlushTimer;
    QElapsedTimer FSinceFlush;
    int FFlushGapMs = kFlushGapMs;
    std::function<bool()> FUnderLoad;
};
