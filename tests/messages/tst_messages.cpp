/*
 * Drives the message handling of one main window through Qt Test: the log and history, sending
 * from the editor and from scripts, receiving with its batching per event-loop turn, arrival
 * notices, and the plain-text message pane with its links. Most tests build a TRig, which joins a
 * real TMessageLog, TMessageReceiver and TMessageSender to fakes for settings, boxes, desktop,
 * sound and the network send, with the log in a temporary folder. TRecordingView plays the window:
 * it records every call and mirrors the receiver's signals into a byte pane. The tests then
 * compare that pane with the receiver's pending and received text and with the log file. A fixed
 * clock stamp makes every entry comparable byte for byte.
 */
#include "common/FileSizeLimit.h"
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "core/Ansi.h"
#include "messages/ArrivalNotices.h"
#include "messages/LinkFinder.h"
#include "messages/MessageLog.h"
#include "messages/MessageReceiver.h"
#include "messages/MessageSender.h"
#include "messages/ScriptSend.h"
#include "messages/RichEditURL.h"
#include "messages/TargetFocusRule.h"
#include "net/Datagram.h"
#include "settings/LiveSettings.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <utility>


namespace {

// TRig installs a clock that always returns this stamp. Entries that TMessageLog builds during a
// test therefore match the expected entries built here, down to the byte.
const QByteArray kStamp("10.12.2026 11:34:00");
// The rig's computer name, passed as services.computerName. It opens each datagram, so
// "PC-HOME:KVPALAVERODATA:" comes to 23 bytes before the message text, and the byte counts in the
// send tests rest on that.
const QByteArray kMe("PC-HOME");

// Returns an empty array when the file cannot be opened. A missing log therefore reads the same as
// an empty one, which the tests rely on when they compare against QByteArray() for the no-log
// case.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Truncates any earlier content. QVERIFY inside a void helper only returns from the helper: a
// failed open is recorded as a failure, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A data datagram from `sender` as the dispatch hands it on.
TDatagram dataFrom(const QByteArray& sender, const QByteArray& payload) {
    // Builds a complete data datagram and parses it back, so the receiver gets the same structure
    // the dispatch would hand it. Every test uses the same fixed source address.
    return TDatagram::parse(Datagram::build(sender, Datagram::kData, payload), "192.168.10.99");
}

// The main window as both the send and the receive code see it (and its pane
// and views following the receiver), recording what they do.
class TRecordingView : public ISendView, public IReceiveView {
  public:
    // message and recipient are the editor and the recipient box. The sender reads them through
    // messageText and recipientText, and the receiver presets recipient through setRecipientText.
    QByteArray message;
    QByteArray recipient;
    QString status;
    QByteArray pane;
    // Holds focus, status, clear, hide and show in the order they were called. sendOutcome uses
    // this order to check that a success sets the status first, then clears the editor, then hides
    // the window.
    QStringList events;
    QList<QByteArray> appended; // every appendPaneText call
    // Counts textReset signals. Together with appended it tells whether the receiver rebuilt the
    // pane or only added to it, which paneUpdates and receiveGathersPerTurn check.
    int paneSets = 0;
    // Counts headReplaced signals, the way the oldest text leaves the pane without a reset.
    // receivedTextIsBounded expects at least two of them.
    int headsReplaced = 0;
    int messageViews = 0;
    // When false, the notice handler drops notices without recording them, standing in for a
    // desktop without a tray.
    bool trayExists = true;
    QStringList balloons;
    // balloons, firstLines and noticeCounts are appended together for each notice, so the same
    // index in each belongs to the same notice.
    QList<int> noticeCounts;
    QStringList firstLines;

    QByteArray messageText() const override { return message; }
    // An empty editor counts as no draft. receiveMessages relies on this: the sender is preset as
    // recipient only when there is no draft.
    bool hasDraft() const override { return !message.isEmpty(); }
    QByteArray recipientText() const override { return recipient; }
    void focusEditor() override { events << QStringLiteral("focus"); }
    void setStatusText(const QString& text) override {
        status = text;
        events << QStringLiteral("status:") + text;
    }
    void clearEditor() override {
        message.clear();
        events << QStringLiteral("clear");
    }
    void hideToTray() override { events << QStringLiteral("hide"); }
    void setMessageText(const QByteArray& text) override { message = text; }
    void setRecipientText(const QByteArray& text) override { recipient = text; }
    void showWindow() override { events << QStringLiteral("show"); }

    // Mirrors the receiver's signals into pane as a real pane would. The receiver is the context
    // object, so the connections end when the receiver is destroyed. It has to be called before
    // the first message arrives, which TRig does right after building the receiver.
    void follow(TMessageReceiver& receiver) {
        QObject::connect(&receiver, &TMessageReceiver::textReset, &receiver, [this](const QByteArray& all) {
            pane = all;
            ++paneSets;
        });
        QObject::connect(&receiver, &TMessageReceiver::textAppended, &receiver, [this](const QByteArray& added) {
            pane += added;
            appended << added;
        });
        QObject::connect(&receiver, &TMessageReceiver::headReplaced, &receiver,
                         [this](const QByteArray& oldHead, const QByteArray& newHead) {
                             // A head replacement is valid only if the old head is really the
                             // start of the pane. The QVERIFY fails the test otherwise, returning
                             // from the lambda only.
                             QVERIFY(pane.startsWith(oldHead));
                             // For example, pane "ABCrest" with old head "ABC" and new head "M"
                             // becomes "Mrest": the rest after the old head is kept unchanged.
                             pane = newHead + pane.mid(oldHead.size());
                             ++headsReplaced;
                         });
        QObject::connect(&receiver, &TMessageReceiver::messageViewRequested, &receiver, [this] { ++messageViews; });
        QObject::connect(&receiver, &TMessageReceiver::noticeRequested, &receiver,
                         [this](const QString& sender, const QString& firstLine, int count) {
                             if (!trayExists)
                                 return;
                             balloons << QStringLiteral("Palavero von ") + sender;
                             firstLines << firstLine;
                             noticeCounts << count;
                         });
    }
};

// One call to the fake sendDatagram. It is recorded before the size and reachability checks, so
// refused and failed sends also show up in hosts().
struct TSent {
    QByteArray host;
    QByteArray datagram;
};

// One main window's worth of message handling over fakes, with its log in a
// temporary data directory.
struct TRig {
    // temp is declared before dataDir because dataDir is initialised from its path, and members
    // are built in declaration order.
    QTemporaryDir temp;
    QString dataDir = temp.path();
    TSettingsValues settings;
    TFakeMessageBoxes boxes;
    TFakeDesktop desktop;
    TFakeSound sound;
    std::unique_ptr<TRecordingView> view = std::make_unique<TRecordingView>();

    QMap<QByteArray, QByteArray> targets; // target list: entry text -> FIPAddress
    // When false, groupMembers returns nullopt, the "no group file" case. A group missing from an
    // existing file yields an empty member list from QMap::value instead.
    bool groupFileExists = true;
    QMap<QByteArray, QByteArray> groups; // group name -> "Members"
    QList<TSent> sent;
    // Hosts listed here make the fake send return false without a box or a refusal reason.
    QSet<QByteArray> unreachable;
    // A host with a reason here is refused by the fake send, and the reason becomes readable
    // through sendRefusal.
    QMap<QByteArray, QString> refused; // host -> why the endpoint refuses it
    // Set on every send that passes the size check and read back by sendRefusal, so it always
    // holds the reason for the most recent such send; empty means not refused.
    QString lastRefusal;

    // The folder lambda reads dataDir on each use. A test that changes rig.dataDir after
    // construction therefore moves the log, as logOpenFailure and receiveWhileLogBoxOpen do to
    // make it fail.
    TMessageLog log{settings, boxes, desktop, [this] { return dataDir; }};
    // Built in the constructor body rather than here because the receiver needs the view, and the
    // sender also needs the services filled in below and the receiver itself.
    std::unique_ptr<TMessageReceiver> receiver;
    std::unique_ptr<TMessageSender> sender;

    TRig() {
        // History on and beep off are the defaults for every test. Tests that need other values
        // change rig.settings after construction, and the log and receiver see the change.
        settings.history = true;
        settings.beep = false;
        // Fixes every entry's time to kStamp.
        log.setClock([] { return kStamp; });
        TSendServices services;
        services.computerName = kMe;
        // The snippet path is only reported: infoWord expects it in the info box.
        services.snippetFile = [] { return QStringLiteral("/daten/PalaveroTB.ini"); };
        // Compares as Latin-1 strings ignoring case, so "pc1" finds the entry "PC1". If several
        // keys match, the first in QMap key order wins.
        services.addressOf = [this](const QByteArray& name) -> std::optional<QByteArray> {
            for (auto it = targets.cbegin(); it != targets.cend(); ++it) {
                if (QString::fromLatin1(it.key()).compare(QString::fromLatin1(name), Qt::CaseInsensitive) ==
                    0)
                    return it.value();
            }
            return std::nullopt;
        };
        // Unlike addressOf this is an exact, case-sensitive match. sendDestinations expects group
        // members to be filtered with it, so a member "pc1" does not count as the listed "PC1".
        services.isListedExact = [this](const QByteArray& name) { return targets.contains(name); };
        services.groupMembers = [this](const QByteArray& group) -> std::optional<QByteArray> {
            if (!groupFileExists)
                return std::nullopt;
            return groups.value(group);
        };
        // Stands in for the endpoint's SendDatagram, including its size limit.
        services.sendDatagram = [this](const QByteArray& host, const QByteArray& datagram) {
            sent.append({host, datagram});
            // Rejects datagrams above 8092 bytes: 8092 + 100 = 8192 is not above 8192 and passes,
            // while 8093 + 100 = 8193 is refused with the size box. The boundary rows of
            // sendOutcome use exactly these sizes.
            if (datagram.size() + 100 > 8192) {
                static_cast<IMessageBoxes&>(boxes).show(
                    QStringLiteral("Text der Nachricht ist zu lang, bitte kürzen!"));
                return false;
            }
            lastRefusal = refused.value(host);
            // A host starting with '<' is an unexpanded group entry tried as a host, and it always
            // fails here, as do unreachable and refused hosts.
            return !host.startsWith('<') && !unreachable.contains(host) && lastRefusal.isEmpty();
        };
        services.sendRefusal = [this] { return lastRefusal; };
        // The order matters: the receiver must exist before the view follows it, and the sender
        // takes the finished receiver.
        receiver = std::make_unique<TMessageReceiver>(*view, settings, sound, log);
        view->follow(*receiver);
        sender = std::make_unique<TMessageSender>(*view, services, log, boxes, *receiver);
    }

    // Reads the current log path, so it follows any change of dataDir; a missing log gives an
    // empty array.
    QByteArray logBytes() const { return readFile(log.LogFilePath()); }
    // Receives, then lets the event loop show and log what was gathered.
    void receive(const QByteArray& payload, const QByteArray& sender) {
        // ShowReceivedMessage only gathers the message. processEvents then runs the deferred work
        // of the turn, after which the pane, the notice and the log are up to date, as
        // receiveGathersPerTurn shows.
        receiver->ShowReceivedMessage(dataFrom(sender, payload));
        QCoreApplication::processEvents();
    }
    // A send of `message` to `recipient` done before the test: the last send,
    // with nothing else of it left in the rig.
    void sendBefore(const QByteArray& message, const QByteArray& recipient) {
        // std::exchange saves the user's draft and recipient while the earlier send's message and
        // recipient are put in, so both can be restored afterwards.
        const QByteArray draft = std::exchange(view->message, message);
        const QByteArray typed = std::exchange(view->recipient, recipient);
        sender->BitBtnSendClick();
        view->message = draft;
        view->recipient = typed;
        // Removes every visible trace of the earlier send (events, status, recorded datagrams and
        // the log file). The sender's lastMessage and lastTarget stay, which is the point of the
        // setup.
        view->events.clear();
        view->status.clear();
        sent.clear();
        QFile::remove(log.LogFilePath());
    }
    // The destinations of all recorded sends in call order, including those the fake refused.
    QList<QByteArray> hosts() const {
        QList<QByteArray> out;
        for (const TSent& s : sent)
            out << s.host;
        return out;
    }
};

// Converts expected host strings to Latin-1 bytes so they compare with TSent::host.
QList<QByteArray> bytesList(const QStringList& items) {
    QList<QByteArray> out;
    for (const QString& s : items)
        out << s.toLatin1();
    return out;
}

// The text a pane should show for some ANSI bytes: decoded, with CR LF turned into LF. A lone CR
// is left as it is.
QString paneTextOf(const QByteArray& ansi) {
    QString s = Ansi::toUnicode(ansi);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

} // namespace

// Each slot with a _data partner runs once per row of that partner. The others run once, and every
// test builds its own rig, so no state passes between them.
class TestMessages : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // log and history
    void entries_data();
    void entries();
    void appendToLog_data();
    void appendToLog();
    void logOpenFailure();
    void logIsPrivate();
    void plantedLogIsRefused_data();
    void plantedLogIsRefused();
    void logErrorBoxesDoNotPileUp();
    void logWriteFailureIsCutBack();
    void openHistory();
    void clearHistory_data();
    void clearHistory();

    // sending
    void sendDestinations_data();
    void sendDestinations();
    void sendOutcome_data();
    void sendOutcome();
    void refusedDestinationIsNamed();
    void sentEntryBeforeRecipient_data();
    void sentEntryBeforeRecipient();
    void infoWord();
    void emptyEditorStillSends();
    void resendAndSmallHandlers();
    void targetFocusRule_data();
    void targetFocusRule();
    void sendFromScript_data();
    void sendFromScript();

    // receiving
    void receiveMessages();
    void noticeCountsTheSendersMessagesOfATurn();
    void arrivalNoticesReplaceBySender();
    void arrivalNoticesKeepTheTextOffTheLockScreen();
    void arrivalNoticesFallBackToTheTrayOnlyWithoutService();
    void senderShownVisibly_data();
    void senderShownVisibly();
    void continuation_data();
    void continuation();
    void arrivalSignal_data();
    void arrivalSignal();
    void noBalloonWithoutTray();
    void paneUpdates_data();
    void paneUpdates();
    void receiveWhileLogBoxOpen();
    void receiveGathersPerTurn();
    void receiveFloodFlushesOncePerGap();
    void receiveIntoRealPane();
    void receivedTextIsBounded();

    // message pane
    void links_data();
    void links();
    void paneShowsPlainText();
    void paneAppendAcrossSeam_data();
    void paneAppendAcrossSeam();
    void paneLongLine();
    void paneHeadReplaced_data();
    void paneHeadReplaced();
    void paneClick();
};

// ---------------------------------------------------------------- log and history

void TestMessages::entries_data() {
    // Each row puts an entry built by TMessageLog next to its expected bytes: a line of stars and
    // "Nachricht an" for sent entries, a line of underscores and "Nachricht von" for received
    // ones, each with a trailing CR LF.
    QTest::addColumn<QByteArray>("built");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("sent") << TMessageLog::sentEntry("PC1, PC2", kStamp, "Hallo")
                          << QByteArray("*************************************\r\n"
                                        "Nachricht an PC1, PC2 (10.12.2026 11:34:00)\r\nHallo\r\n");
    // The recipient goes into the header exactly as typed, leading and trailing blanks and the
    // group brackets included; the group is not expanded into its members.
    QTest::newRow("sent keeps blanks and group")
        << TMessageLog::sentEntry("  <Team> ", kStamp, "a\r\nb")
        << QByteArray("*************************************\r\n"
                      "Nachricht an   <Team>  (10.12.2026 11:34:00)\r\n"
                      "a\r\nb\r\n");
    // An empty recipient still gives the full header, with the two blanks around the missing name.
    QTest::newRow("sent to nobody") << TMessageLog::sentEntry("", kStamp, "x")
                                    << QByteArray("*************************************\r\n"
                                                  "Nachricht an  (10.12.2026 11:34:00)\r\nx\r\n");
    QTest::newRow("received") << TMessageLog::receivedEntry("PC2", kStamp,
                                                            "Gr\xfc\xdf"
                                                            "e")
                              << QByteArray("_______________________________________\r\n"
                                            "Nachricht von PC2 (10.12.2026 11:34:00)\r\nGr\xfc\xdf"
                                            "e\r\n");
    // A continuation entry is the part's text unchanged, without any header.
    QTest::newRow("continuation") << TMessageLog::continuationEntry("weiter\r\n") << QByteArray("weiter\r\n");
    // messageBlock is a received entry without the separator line and without the trailing CR LF,
    // the form the pane shows for one message.
    QTest::newRow("message block") << TMessageLog::messageBlock("PC2", kStamp, "x")
                                   << QByteArray("Nachricht von PC2 (10.12.2026 11:34:00)\r\nx");
}

void TestMessages::entries() {
    QFETCH(QByteArray, built);
    QFETCH(QByteArray, expected);
    QCOMPARE(built, expected);
}

void TestMessages::appendToLog_data() {
    QTest::addColumn<bool>("history");
    QTest::addColumn<QList<QByteArray>>("entries");
    // A CR LF inside the message must reach the file unchanged. The check below for "\r\r\n" would
    // catch any newline conversion on writing.
    QTest::newRow("two-line message keeps CR LF")
        << true << QList<QByteArray>{TMessageLog::sentEntry("PC1", kStamp, "eins\r\nzwei")};
    QTest::newRow("entries follow each other")
        << true
        << QList<QByteArray>{TMessageLog::receivedEntry("PC2", kStamp, "a"),
                             TMessageLog::continuationEntry("b"), TMessageLog::sentEntry("PC2", kStamp, "c")};
    // With history off, AppendToLog must not even create the file.
    QTest::newRow("history off") << false << QList<QByteArray>{TMessageLog::sentEntry("PC1", kStamp, "x")};
}

void TestMessages::appendToLog() {
    QFETCH(bool, history);
    QFETCH(QList<QByteArray>, entries);
    TRig rig;
    rig.settings.history = history;
    // The log always lives in the data folder under the fixed name Palavero.Log.
    QCOMPARE(rig.log.LogFilePath(), rig.dataDir + QStringLiteral("/Palavero.Log"));
    for (const QByteArray& e : entries)
        rig.log.AppendToLog(e);
    if (!history) {
        QVERIFY(!QFile::exists(rig.log.LogFilePath()));
    } else {
        // Entries are appended in call order, with nothing added between them.
        QCOMPARE(rig.logBytes(), entries.join());
        QVERIFY(!rig.logBytes().contains("\r\r\n"));
    }
    // No row may raise a box: writing to a working log is silent.
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMessages::logOpenFailure() {
    TRig rig;
    // The data directory's parent is a regular file, so the log cannot be created
    // (whoever runs the test).
    writeFile(rig.temp.filePath(QStringLiteral("plain")), "x");
    // A path under a regular file cannot be created whatever the rights of the user running the
    // test, root included, so the open fails reliably.
    rig.dataDir = rig.temp.filePath(QStringLiteral("plain/Korvel"));
    // With a blank after the colon and the reason on a line of its own, as
    // every message of a file that failed.
    const QString expected = QStringLiteral("Fehler beim Öffnen der Log-Datei: ") + rig.dataDir +
                             QStringLiteral("/Palavero.Log\r\nEin Teil des Pfades ist kein Ordner.");

    // An open failure is told on each append, unlike a refused planted file, which is told only
    // once.
    rig.log.AppendToLog("eins");
    rig.log.AppendToLog("zwei");
    QCOMPARE(rig.boxes.texts(), (QStringList{expected, expected}));

    // Sending goes on after the box.
    rig.boxes.boxes.clear();
    rig.view->message = "Hallo";
    rig.view->recipient = "PC1";
    rig.sender->BitBtnSendClick();
    QCOMPARE(rig.boxes.texts(), QStringList{expected});
    QCOMPARE(rig.hosts(), QList<QByteArray>{"PC1"});
}

// The log is the user's alone: made 0600, and one written open to others by
// an earlier version is closed.
void TestMessages::logIsPrivate() {
    TRig rig;
    const QString path = rig.log.LogFilePath();
    rig.log.AppendToLog("eins");
    // This mask selects the group and other flags of QFileDevice::Permissions, so the comparisons
    // hold only if neither group nor others may read, write or execute the log.
    const auto others = QFileDevice::Permissions(0x0077);
    QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    // Opens the existing log to others between two appends. The second append must take these
    // rights away again, and the content shows that it appended rather than truncated.
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x6644)));
    rig.log.AppendToLog("zwei");
    QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    QCOMPARE(rig.logBytes(), QByteArray("einszwei"));
}

void TestMessages::plantedLogIsRefused_data() {
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("boxes"); // a refusal is said once, a failed open each time
    const QString link = QStringLiteral("Unter diesem Namen steht eine Verknüpfung; ihr wird nicht gefolgt.");
    QTest::newRow("a link to the shell's start file") << "link" << link << 1;
    QTest::newRow("a link to nowhere") << "dangling link" << link << 1;
    QTest::newRow("a fifo") << "fifo" << QStringLiteral("Unter diesem Namen steht keine gewöhnliche Datei.") << 1;
    // A folder under the log's name makes the open fail each time, so both messages give a box,
    // while the other plantings are refused once.
    QTest::newRow("a folder") << "folder" << QStringLiteral("Unter diesem Namen besteht ein Ordner.") << 2;
    // Only root can give a file to another owner, so this row exists only when the test runs with
    // an effective uid of 0.
    if (::geteuid() == 0)
        QTest::newRow("another user's file")
            << "foreign" << QStringLiteral("Die Datei gehört einem anderen Benutzer.") << 1;
}

// In a data folder others can write to, a link planted under the log's name
// would get every peer's text appended to the file it points to: the log is
// refused once, clearly, and the messages still show.
void TestMessages::plantedLogIsRefused() {
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    QFETCH(int, boxes);
    TRig rig;
    const QString path = rig.log.LogFilePath();
    // The file a planted link points to; its content must be unchanged at the end.
    const QString bashrc = rig.temp.filePath(QStringLiteral("bashrc"));
    writeFile(bashrc, "# start\n");
    if (planted == QLatin1String("link"))
        QVERIFY(QFile::link(bashrc, path));
    if (planted == QLatin1String("dangling link"))
        QVERIFY(QFile::link(rig.temp.filePath(QStringLiteral("nowhere")), path));
    if (planted == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    if (planted == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    if (planted == QLatin1String("foreign")) {
        writeFile(path, "fremd");
        // Hands the file to another owner; the receiver must neither write to it nor replace it.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    rig.receive("geheim", "PC1");
    rig.receive("noch geheimer", "PC1");
    // Called before the boxes are counted, so that the log writes of both received messages have
    // been tried.
    rig.log.flushLog();
    QCOMPARE(rig.boxes.texts().size(), boxes);
    QCOMPARE(rig.boxes.texts().first(), QStringLiteral("Fehler beim Öffnen der Log-Datei: ") + path +
                                            QStringLiteral("\r\n") + reason);
    // The refused log must not cost the user the messages: the second one is still in the pane.
    QVERIFY(rig.view->pane.contains("noch geheimer"));
    QCOMPARE(readFile(bashrc), QByteArray("# start\n"));
    // Following the dangling link would have created its target, so its absence shows the link was
    // not followed.
    QVERIFY(!QFileInfo::exists(rig.temp.filePath(QStringLiteral("nowhere"))));
    if (planted == QLatin1String("foreign"))
        QCOMPARE(readFile(path), QByteArray("fremd"));
}

void TestMessages::logErrorBoxesDoNotPileUp() {
    TRig rig;
    writeFile(rig.temp.filePath(QStringLiteral("plain")), "x");
    rig.dataDir = rig.temp.filePath(QStringLiteral("plain/Korvel"));
    int inner = 0;
    // Runs while the error box is open, standing in for events handled by the box's modal loop. It
    // tries up to three appends from inside.
    rig.boxes.whileOpen = [&] {
        if (inner++ < 3)
            rig.log.AppendToLog("inside");
    };
    rig.log.AppendToLog("outside");
    QCOMPARE(rig.boxes.boxes.size(), 1);
    // Each box shown runs whileOpen once, so inner staying at 1 proves that the append made inside
    // the open box showed no second box.
    QCOMPARE(inner, 1);
    // Once the box is closed, the next failure is reported again.
    rig.boxes.whileOpen = nullptr;
    rig.log.AppendToLog("later");
    QCOMPARE(rig.boxes.boxes.size(), 2);
}

// An entry that the disk takes only in part is cut back, so that the next
// entry does not run on after half of it; the failure is told once.
void TestMessages::logWriteFailureIsCutBack() {
    // TFileSizeLimit only works where the platform offers a per-process file size limit, so the
    // test is skipped elsewhere.
    if (!TFileSizeLimit::available())
        QSKIP("a file size limit is a POSIX means");
    TRig rig;
    const QByteArray old = TMessageLog::receivedEntry("PC1", kStamp, "alt");
    rig.log.AppendToLog(old);
    const QString path = rig.log.LogFilePath();
    const QByteArray entry = TMessageLog::receivedEntry("PC2", kStamp, QByteArray(300, 'x'));
    {
        // Leaves room for only 100 bytes after the old entry, less than the 300-byte message of
        // the new entry. The write succeeds in part, and the log must cut the file back to exactly
        // the old entry.
        TFileSizeLimit full(old.size() + 100);
        QVERIFY(full.ok());
        rig.log.AppendToLog(entry);
        // A second failed append while the first failure still stands gives no further box, which
        // is checked below by the count of one.
        rig.log.AppendToLog(entry);
        // The message itself is still shown.
        rig.receive("noch eine " + QByteArray(200, 'y'), "PC3");
    }
    QCOMPARE(readFile(path), old);
    QCOMPARE(rig.boxes.boxes.size(), 1);
    QCOMPARE(rig.boxes.texts().first(), QStringLiteral("Fehler beim Schreiben der Log-Datei: ") + path +
                                            QStringLiteral("\r\nDie Datei ist zu groß für den Datenträger."));
    QVERIFY(rig.receiver->pendingText().contains("noch eine"));

    // Room again: written whole; a later failure is told again.
    rig.log.AppendToLog(entry);
    QCOMPARE(readFile(path), old + entry);
    {
        // Room for the file as it is plus only 10 bytes. The entry fails again, the file is cut
        // back to old + entry, and because a success came in between, the failure gives a second
        // box.
        TFileSizeLimit full(old.size() + entry.size() + 10);
        rig.log.AppendToLog(entry);
    }
    QCOMPARE(readFile(path), old + entry);
    QCOMPARE(rig.boxes.boxes.size(), 2);
}

void TestMessages::openHistory() {
    TRig rig;
    // Without a log file OpenHistory opens nothing and shows no box. Once the file exists it is
    // handed to the desktop by its path.
    rig.log.OpenHistory();
    QVERIFY(rig.desktop.opened.isEmpty());
    rig.log.AppendToLog("x");
    rig.log.OpenHistory();
    QCOMPARE(rig.desktop.opened, QStringList{rig.log.LogFilePath()});
    QVERIFY(rig.boxes.boxes.isEmpty());
}

void TestMessages::clearHistory_data() {
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("cleared");
    // Any "no" ends the dialogue: a no to the first question means the second is never asked, and
    // only two yeses delete.
    QTest::newRow("no to the first") << QList<bool>{false} << 1 << false;
    QTest::newRow("no to the second") << QList<bool>{true, false} << 2 << false;
    QTest::newRow("yes to both") << QList<bool>{true, true} << 2 << true;
}

void TestMessages::clearHistory() {
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(bool, cleared);
    TRig rig;
    rig.receive("Hallo", "PC2");
    // A snapshot taken before clearing. Clearing must empty only the received record; the pending
    // text the pane shows stays as it was.
    const QByteArray received = rig.receiver->receivedText();
    const QByteArray pending = rig.receiver->pendingText();
    QVERIFY(QFile::exists(rig.log.LogFilePath()));
    for (bool a : answers)
        rig.boxes.answers.enqueue(a);

    rig.log.ConfirmClearHistory();

    QCOMPARE(rig.boxes.boxes.size(), questions);
    QCOMPARE(rig.boxes.boxes.at(0).caption, QStringLiteral("History löschen"));
    QCOMPARE(rig.boxes.boxes.at(0).text, QStringLiteral("Alle History-Einträge wirklich löschen?"));
    // The first question uses the Question icon, the second the Information icon; both carry the
    // same caption.
    QCOMPARE(rig.boxes.boxes.at(0).icon, IMessageBoxes::Icon::Question);
    QVERIFY(rig.boxes.boxes.at(0).question);
    if (questions > 1) {
        QCOMPARE(rig.boxes.boxes.at(1).caption, QStringLiteral("History löschen"));
        QCOMPARE(rig.boxes.boxes.at(1).text, QStringLiteral("Soll die History wirklich gelöscht werden?"));
        QCOMPARE(rig.boxes.boxes.at(1).icon, IMessageBoxes::Icon::Information);
    }
    QCOMPARE(QFile::exists(rig.log.LogFilePath()), !cleared);
    QCOMPARE(rig.receiver->receivedText(), cleared ? QByteArray() : received);
    QCOMPARE(rig.receiver->pendingText(), pending);

    // Clearing without a file still empties the record, silently.
    rig.receive("Noch", "PC2");
    // With the file already gone, ClearHistory shows one box, answered yes here, and still empties
    // the received record.
    QFile::remove(rig.log.LogFilePath());
    rig.boxes.boxes.clear();
    rig.boxes.answers = QQueue<bool>({true});
    rig.log.ClearHistory();
    QCOMPARE(rig.boxes.boxes.size(), 1);
    QVERIFY(rig.receiver->receivedText().isEmpty());
}

// ---------------------------------------------------------------- sending

void TestMessages::sendDestinations_data() {
    QTest::addColumn<QByteArray>("recipient");
    // Each entry is split at the first '=' into the target list's entry text and its address.
    QTest::addColumn<QStringList>("targets"); // "name=address"
    // An empty list sets groupFileExists to false, so "no group file" and "no groups" cannot be
    // told apart in this table.
    QTest::addColumn<QStringList>("groups");  // "name=members"; empty list: no group file
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QByteArray>("lastTarget");
    QTest::addColumn<bool>("noneReachableBox");

    const QStringList both{QStringLiteral("PC1=192.168.10.11"), QStringLiteral("PC2=192.168.10.12")};
    const QStringList team{QStringLiteral("Team=PC1, PC2, PC3")};

    // Listed names are sent to their addresses in the order typed. lastTarget is the recipient
    // text with its outer blanks trimmed, as the blanks row shows.
    QTest::newRow("two listed names in order")
        << QByteArray("PC1, PC2") << both << QStringList() << QStringList{"192.168.10.11", "192.168.10.12"}
        << QByteArray("PC1, PC2") << false;
    QTest::newRow("unlisted names are hosts") << QByteArray("PC1,PC2") << QStringList() << QStringList()
                                              << QStringList{"PC1", "PC2"} << QByteArray("PC1,PC2") << false;
    QTest::newRow("broadcast") << QByteArray("*") << both << QStringList() << QStringList{"*"}
                               << QByteArray("*") << false;
    QTest::newRow("name then broadcast") << QByteArray("PC1,*") << both << QStringList()
                                         << QStringList{"192.168.10.11", "*"} << QByteArray("PC1,*") << false;
    // Outer blanks are trimmed and empty items skipped for sending, but lastTarget keeps the inner
    // empty item: "PC1,,PC2".
    QTest::newRow("blanks trimmed, empty items skipped")
        << QByteArray("  PC1,,PC2  ") << QStringList() << QStringList() << QStringList{"PC1", "PC2"}
        << QByteArray("PC1,,PC2") << false;
    QTest::newRow("address lookup ignores case")
        << QByteArray("pc1") << both << QStringList() << QStringList{"192.168.10.11"} << QByteArray("pc1")
        << false;
    // Even though the name is listed, the send goes to the name itself, not to the listed address
    // 1.2.3.4.
    QTest::newRow("short address replaced by the name")
        << QByteArray("PC7") << QStringList{"PC7=1.2.3.4"} << QStringList() << QStringList{"PC7"}
        << QByteArray("PC7") << false;
    QTest::newRow("typed address") << QByteArray("192.168.10.50") << both << QStringList()
                                   << QStringList{"192.168.10.50"} << QByteArray("192.168.10.50") << false;
    // A group goes only to members found in the target list, by their addresses. PC2 is not listed
    // and is dropped, and lastTarget becomes the member list rather than "<Team>".
    QTest::newRow("group, some members reachable")
        << QByteArray("<Team>") << QStringList{"PC1=192.168.10.11", "PC3=192.168.10.13"} << team
        << QStringList{"192.168.10.11", "192.168.10.13"} << QByteArray("PC1, PC2, PC3") << false;
    QTest::newRow("group of one unlisted member") << QByteArray("<Solo>") << both << QStringList{"Solo=PC9"}
                                                  << QStringList{"PC9"} << QByteArray("PC9") << false;
    // No member is listed, so nothing is sent. The box names the group, and the draft and status
    // stay as they were.
    QTest::newRow("group, no member reachable") << QByteArray("<Team>") << QStringList() << team
                                                << QStringList() << QByteArray("PC1, PC2, PC3") << true;
    // The case-insensitive address lookup still needs the whole name: XPC1 in the list does not
    // make PC1 reachable.
    QTest::newRow("XPC1 does not make PC1 reachable")
        << QByteArray("<Duo>") << QStringList{"XPC1=192.168.10.21", "PC2=192.168.10.12"}
        << QStringList{"Duo=PC1, PC2"} << QStringList{"192.168.10.12"} << QByteArray("PC1, PC2") << false;
    QTest::newRow("pc1 is not PC1 when filtering")
        << QByteArray("<Duo>") << both << QStringList{"Duo=pc1, PC2"} << QStringList{"192.168.10.12"}
        << QByteArray("pc1, PC2") << false;
    // A group entry that comes first takes over the whole send: the name after it is ignored, PC5
    // included.
    QTest::newRow("group entry then a name: members only")
        << QByteArray("<Duo>, PC5")
        << QStringList{"PC1=192.168.10.11", "PC2=192.168.10.12", "PC5=192.168.10.15"}
        << QStringList{"Duo=PC1, PC2"} << QStringList{"192.168.10.11", "192.168.10.12"}
        << QByteArray("PC1, PC2") << false;
    // A group entry after a name is not expanded; "<Duo>" is tried as a host, which the fake send
    // always refuses.
    QTest::newRow("name then a group entry: entry tried as host")
        << QByteArray("PC5, <Duo>") << QStringList{"PC5=192.168.10.15"} << QStringList{"Duo=PC1, PC2"}
        << QStringList{"192.168.10.15", "<Duo>"} << QByteArray("PC5, <Duo>") << false;
    QTest::newRow("no group file") << QByteArray("<Team>") << both << QStringList() << QStringList{"<Team>"}
                                   << QByteArray("<Team>") << false;
    // A group with no members, and the empty name "<>", are both treated as plain hosts.
    QTest::newRow("group without members") << QByteArray("<Leer>") << both << QStringList{"Leer="}
                                           << QStringList{"<Leer>"} << QByteArray("<Leer>") << false;
    QTest::newRow("empty group name")
        << QByteArray("<>") << both << team << QStringList{"<>"} << QByteArray("<>") << false;
}

void TestMessages::sendDestinations() {
    QFETCH(QByteArray, recipient);
    QFETCH(QStringList, targets);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, hosts);
    QFETCH(QByteArray, lastTarget);
    QFETCH(bool, noneReachableBox);

    TRig rig;
    for (const QString& t : targets)
        rig.targets.insert(t.section(QLatin1Char('='), 0, 0).toLatin1(),
                           t.section(QLatin1Char('='), 1).toLatin1());
    rig.groupFileExists = !groups.isEmpty();
    for (const QString& g : groups)
        rig.groups.insert(g.section(QLatin1Char('='), 0, 0).toLatin1(),
                          g.section(QLatin1Char('='), 1).toLatin1());
    rig.view->message = "Hallo";
    rig.view->recipient = recipient;

    rig.sender->BitBtnSendClick();

    QCOMPARE(rig.hosts(), bytesList(hosts));
    // Every destination gets the same datagram: the computer name, the data marker and the text.
    for (const TSent& s : rig.sent)
        QCOMPARE(s.datagram, QByteArray("PC-HOME:KVPALAVERODATA:Hallo"));
    QCOMPARE(rig.sender->lastMessage(), QByteArray("Hallo"));
    QCOMPARE(rig.sender->lastTarget(), lastTarget);
    QCOMPARE(rig.boxes.texts(),
             noneReachableBox ? QStringList{QStringLiteral(
                                    "Alle Computer der ausgewählten Gruppe sind derzeit nicht erreichbar.")}
                              : QStringList());
    // The sent entry uses the recipient as typed, for groups too, and it is written even when
    // nothing could be sent.
    QCOMPARE(rig.logBytes(), TMessageLog::sentEntry(recipient, kStamp, "Hallo"));
    // When no member could be reached, the send counts as failed in full: the editor keeps the
    // text and the status is left untouched.
    if (noneReachableBox) {
        QCOMPARE(rig.view->message, QByteArray("Hallo"));
        QVERIFY(rig.view->status.isEmpty());
    }
}

void TestMessages::sendFromScript_data() {
    QTest::addColumn<QByteArray>("recipient");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("targets");     // "name=address"
    QTest::addColumn<QStringList>("unreachable"); // hosts whose send fails
    QTest::addColumn<QStringList>("hosts");       // sends tried
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QStringList>("errors");

    const QStringList both{QStringLiteral("PC1=192.168.10.11"), QStringLiteral("PC2=192.168.10.12")};
    // 8069 bytes of text plus the 23-byte prefix make 8092, the largest datagram the fake send
    // lets through.
    const QByteArray longest(8092 - 23, 'x'); // "PC-HOME:KVPALAVERODATA:" is 23 bytes
    QTest::newRow("listed names by their addresses")
        << QByteArray("PC1, PC2") << QByteArray("Hallo") << both << QStringList()
        << QStringList{"192.168.10.11", "192.168.10.12"} << true << QStringList();
    QTest::newRow("broadcast") << QByteArray("*") << QByteArray("Hallo") << both << QStringList()
                               << QStringList{"*"} << true << QStringList();
    QTest::newRow("group, members in the target list")
        << QByteArray("<Team>") << QByteArray("Hallo") << QStringList{"PC1=192.168.10.11"} << QStringList()
        << QStringList{"192.168.10.11"} << true << QStringList();
    QTest::newRow("the largest datagram") << QByteArray("PC1") << longest << both << QStringList()
                                          << QStringList{"192.168.10.11"} << true << QStringList();
    // One byte more is refused before sendDatagram is called: no host is tried, and the reason
    // comes back as an error instead of a box.
    QTest::newRow("one byte more is refused before sending")
        << QByteArray("PC1") << longest + 'x' << both << QStringList() << QStringList() << false
        << QStringList{QStringLiteral("Text der Nachricht ist zu lang, bitte kürzen!")};
    QTest::newRow("empty text") << QByteArray("PC1") << QByteArray() << both << QStringList() << QStringList()
                                << false << QStringList{QStringLiteral("Die Nachricht ist leer.")};
    QTest::newRow("no recipient") << QByteArray(" , ") << QByteArray("Hallo") << both << QStringList()
                                  << QStringList() << false
                                  << QStringList{QStringLiteral("Kein Empfänger ausgewählt.")};
    QTest::newRow("group with no member reachable")
        << QByteArray("<Team>") << QByteArray("Hallo") << QStringList() << QStringList() << QStringList()
        << false
        << QStringList{QStringLiteral("Alle Computer der ausgewählten Gruppe sind derzeit nicht erreichbar.")};
    // The failure for PC1 is reported, PC2 is still sent, and the result counts as not sent.
    QTest::newRow("a failed destination does not stop the others")
        << QByteArray("PC1, PC2") << QByteArray("Hallo") << both << QStringList{"192.168.10.11"}
        << QStringList{"192.168.10.11", "192.168.10.12"} << false
        << QStringList{QStringLiteral("Nachricht an 192.168.10.11 nicht gesendet: kein Netz erreichbar.")};
    // The refusal reason from the endpoint is put into the error after the host name, followed by
    // a full stop.
    QTest::newRow("a name that is no single computer")
        << QByteArray("0xffffffff, PC2") << QByteArray("Hallo") << both << QStringList()
        << QStringList{"0xffffffff", "192.168.10.12"} << false
        << QStringList{QStringLiteral("Nachricht an 0xffffffff nicht gesendet: 255.255.255.255 ist keine Adresse "
                                      "eines einzelnen Computers.")};
}

void TestMessages::sendFromScript() {
    QFETCH(QByteArray, recipient);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, targets);
    QFETCH(QStringList, unreachable);
    QFETCH(QStringList, hosts);
    QFETCH(bool, sent);
    QFETCH(QStringList, errors);

    TRig rig;
    for (const QString& t : targets)
        rig.targets.insert(t.section(QLatin1Char('='), 0, 0).toLatin1(),
                           t.section(QLatin1Char('='), 1).toLatin1());
    for (const QString& u : unreachable)
        rig.unreachable.insert(u.toLatin1());
    // Registered for every row; only the row that sends to this name is affected.
    rig.refused.insert("0xffffffff", QStringLiteral("255.255.255.255 ist keine Adresse eines einzelnen Computers"));
    rig.groupFileExists = true;
    rig.groups.insert("Team", "PC1, PC2, PC3");
    // An earlier send from the window. A script send must leave the lastMessage it set unchanged.
    rig.sendBefore("zuletzt", "PC3");
    // A draft and a recipient that a script send must not touch.
    rig.view->message = "im Editor";
    rig.view->recipient = "PC9";

    // Unlike BitBtnSendClick, the result carries the outcome and the error texts instead of
    // showing boxes or a status.
    const TScriptSendResult result = rig.sender->sendFromScript(recipient, text);

    QCOMPARE(result.sent, sent);
    QCOMPARE(result.errors, errors);
    QCOMPARE(rig.hosts(), bytesList(hosts));
    for (const TSent& s : rig.sent)
        QCOMPARE(s.datagram, "PC-HOME:KVPALAVERODATA:" + text);
    // No box, and the window is left as the user has it.
    QCOMPARE(rig.boxes.texts(), QStringList());
    QVERIFY(rig.view->events.isEmpty());
    QVERIFY(rig.view->status.isEmpty());
    QCOMPARE(rig.view->message, QByteArray("im Editor"));
    QCOMPARE(rig.view->recipient, QByteArray("PC9"));
    QCOMPARE(rig.sender->lastMessage(), QByteArray("zuletzt"));
    // The log holds the message as the window would have logged it.
    QCOMPARE(rig.logBytes(), text.isEmpty() ? QByteArray() : TMessageLog::sentEntry(recipient, kStamp, text));
}

void TestMessages::sendOutcome_data() {
    QTest::addColumn<QByteArray>("recipient");
    QTest::addColumn<int>("textLength");
    QTest::addColumn<QStringList>("unreachable");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("emptied");
    QTest::addColumn<int>("sizeBoxes");

    // "PC-HOME:KVPALAVERODATA:" is 23 bytes.
    QTest::newRow("success") << QByteArray("PC1") << 5 << QStringList()
                             << QStringLiteral("Nachricht gesendet: 28 Bytes") << true << 0;
    QTest::newRow("8092 bytes are sent") << QByteArray("PC1") << 8069 << QStringList()
                                         << QStringLiteral("Nachricht gesendet: 8092 Bytes") << true << 0;
    // 8070 + 23 = 8093 bytes, one over the limit: the fake refuses it with the size box, and the
    // editor keeps the text.
    QTest::newRow("8093 bytes are refused")
        << QByteArray("PC1") << 8070 << QStringList()
        << QStringLiteral("Nachricht nicht gesendet! 8093 Bytes") << false << 1;
    // The size is checked for each destination, so two destinations give two size boxes.
    QTest::newRow("refused for every destination")
        << QByteArray("PC1, PC2") << 8070 << QStringList()
        << QStringLiteral("Nachricht nicht gesendet! 8093 Bytes") << false << 2;
    QTest::newRow("unreachable host") << QByteArray("PC1") << 5 << QStringList{"PC1"}
                                      << QStringLiteral("Nachricht nicht gesendet! 28 Bytes") << false << 0;
    // The status shows the outcome of the last destination (PC2 failed), but the success for PC1
    // was enough to empty the editor.
    QTest::newRow("last outcome shown, first success empties")
        << QByteArray("PC1, PC2") << 5 << QStringList{"PC2"}
        << QStringLiteral("Nachricht nicht gesendet! 28 Bytes") << true << 0;
    // Blanks and a tab only count as no recipient. Nothing is sent and the previous lastTarget
    // stays.
    QTest::newRow("no recipient") << QByteArray(" \t ") << 5 << QStringList()
                                  << QStringLiteral("Kein Empfänger ausgewählt.") << false << 0;
}

void TestMessages::sendOutcome() {
    QFETCH(QByteArray, recipient);
    QFETCH(int, textLength);
    QFETCH(QStringList, unreachable);
    QFETCH(QString, status);
    QFETCH(bool, emptied);
    QFETCH(int, sizeBoxes);

    TRig rig;
    for (const QString& u : unreachable)
        rig.unreachable.insert(u.toLatin1());
    const QByteArray text(textLength, 'x');
    // Sets lastTarget to "before", so the no-recipient row can check it was left alone.
    rig.sendBefore("vorher", "before");
    rig.view->message = text;
    rig.view->recipient = recipient;
    // A message received before the send, so that a successful send can be seen to empty the
    // pending text as well.
    rig.receive("shown", "PC8");
    const QByteArray shown = rig.receiver->pendingText();
    QVERIFY(!shown.isEmpty());

    rig.sender->BitBtnSendClick();

    // A send always returns the focus to the editor first.
    QCOMPARE(rig.view->events.value(0), QStringLiteral("focus"));
    QCOMPARE(rig.view->status, status);
    QCOMPARE(rig.view->message, emptied ? QByteArray() : text);
    QCOMPARE(rig.receiver->pendingText(), emptied ? QByteArray() : shown);
    QCOMPARE(rig.view->events.count(QStringLiteral("hide")), emptied ? 1 : 0);
    QCOMPARE(rig.boxes.texts().count(QStringLiteral("Text der Nachricht ist zu lang, bitte kürzen!")),
             sizeBoxes);
    if (status == QStringLiteral("Kein Empfänger ausgewählt.")) {
        QVERIFY(rig.sent.isEmpty());
        QCOMPARE(rig.sender->lastTarget(), QByteArray("before"));
    }
    if (emptied) {
        // success: status, then the editor, then the tray
        const qsizetype clear = rig.view->events.indexOf(QStringLiteral("clear"));
        QVERIFY(clear > 0);
        QVERIFY(rig.view->events.at(clear - 1).startsWith(QStringLiteral("status:Nachricht gesendet")));
        QCOMPARE(rig.view->events.at(clear + 1), QStringLiteral("hide"));
    }
}

// A reply to a peer whose name resolves to a broadcast address is not sent;
// a box names the recipient and the reason, the draft stays.
void TestMessages::refusedDestinationIsNamed() {
    TRig rig;
    rig.refused.insert("0xffffffff", QStringLiteral("255.255.255.255 ist keine Adresse eines einzelnen Computers"));
    rig.view->message = "Antwort";
    rig.view->recipient = "0xffffffff";
    rig.sender->BitBtnSendClick();
    // The refused name was still handed to the send, which refused it; the draft stays for the
    // user to change.
    QCOMPARE(rig.hosts(), bytesList({QStringLiteral("0xffffffff")}));
    QCOMPARE(rig.boxes.texts(), QStringList{QStringLiteral("Nachricht an 0xffffffff nicht gesendet: 255.255.255.255 "
                                                           "ist keine Adresse eines einzelnen Computers.")});
    // "Antwort" is 7 bytes, and with the 23-byte prefix the status shows 30.
    QCOMPARE(rig.view->status, QStringLiteral("Nachricht nicht gesendet! 30 Bytes"));
    QCOMPARE(rig.view->message, QByteArray("Antwort"));
}

void TestMessages::sentEntryBeforeRecipient_data() {
    QTest::addColumn<QByteArray>("recipient");
    QTest::addColumn<bool>("history");
    QTest::newRow("empty recipient") << QByteArray() << true;
    QTest::newRow("blanks kept") << QByteArray("  PC1  ") << true;
    QTest::newRow("group entry, not its members") << QByteArray("<Team>") << true;
    QTest::newRow("history off") << QByteArray("PC1") << false;
}

void TestMessages::sentEntryBeforeRecipient() {
    QFETCH(QByteArray, recipient);
    QFETCH(bool, history);
    TRig rig;
    rig.settings.history = history;
    // The group exists but its members are not in the target list. The log entry must still name
    // the group entry as typed, never its members.
    rig.groups.insert("Team", "PC1, PC2");
    rig.view->message = "Hallo\r\nWelt";
    rig.view->recipient = recipient;
    rig.sender->BitBtnSendClick();
    if (history)
        QCOMPARE(rig.logBytes(), TMessageLog::sentEntry(recipient, kStamp, "Hallo\r\nWelt"));
    else
        QVERIFY(!QFile::exists(rig.log.LogFilePath()));
}

void TestMessages::infoWord() {
    TRig rig;
    rig.view->message = "PALAVEROINFO";
    rig.view->recipient = "PC1";
    bool loggedWhileBoxOpen = true;
    // Records whether the log file already existed while the info box was open.
    rig.boxes.whileOpen = [&] { loggedWhileBoxOpen = QFile::exists(rig.log.LogFilePath()); };

    rig.sender->BitBtnSendClick();

    QCOMPARE(rig.boxes.boxes.size(), 1);
    // The exact word first shows an information box with the snippet file and the log path, each
    // followed by CR LF.
    QCOMPARE(rig.boxes.boxes.at(0).text, QStringLiteral("Textbausteine: /daten/PalaveroTB.ini\r\nLog: ") +
                                             rig.log.LogFilePath() + QStringLiteral("\r\n"));
    QCOMPARE(rig.boxes.boxes.at(0).icon, IMessageBoxes::Icon::Information);
    // The box comes before the sent entry is logged; the word is then sent and logged as an
    // ordinary message.
    QVERIFY(!loggedWhileBoxOpen);
    QCOMPARE(rig.logBytes(), TMessageLog::sentEntry("PC1", kStamp, "PALAVEROINFO"));
    QCOMPARE(rig.hosts(), QList<QByteArray>{"PC1"});
    QCOMPARE(rig.sent.at(0).datagram, QByteArray("PC-HOME:KVPALAVERODATA:PALAVEROINFO"));

    // Only the exact word.
    TRig other;
    // The comparison is case-sensitive: the word in lower case is sent without a box.
    other.view->message = "palaveroinfo";
    other.view->recipient = "PC1";
    other.sender->BitBtnSendClick();
    QVERIFY(other.boxes.boxes.isEmpty());
}

void TestMessages::emptyEditorStillSends() {
    TRig rig;
    rig.view->recipient = "PC1";
    rig.sender->BitBtnSendClick();
    QCOMPARE(rig.sent.size(), 1);
    // An empty editor is not refused: the datagram is the 23-byte prefix alone, and the status
    // reports 23 bytes.
    QCOMPARE(rig.sent.at(0).datagram, QByteArray("PC-HOME:KVPALAVERODATA:"));
    QCOMPARE(rig.view->status, QStringLiteral("Nachricht gesendet: 23 Bytes"));
}

void TestMessages::resendAndSmallHandlers() {
    TRig rig;
    rig.view->message = "alt";
    rig.view->recipient = "PC5";
    // Before any send with a recipient, "Nachricht erneut senden" empties both.
    rig.sender->Nachrichterneutsenden1Click();
    QVERIFY(rig.view->message.isEmpty());
    QVERIFY(rig.view->recipient.isEmpty());
    QCOMPARE(rig.view->events.mid(rig.view->events.size() - 2), (QStringList{"show", "focus"}));

    rig.targets.insert("PC1", "192.168.10.11");
    rig.targets.insert("PC2", "192.168.10.12");
    rig.groups.insert("Duo", "PC1, PC2");
    rig.view->message = "Gruppe";
    rig.view->recipient = "<Duo>";
    // A group send sets lastTarget to the member list, so a later resend offers "PC1, PC2" instead
    // of "<Duo>".
    rig.sender->BitBtnSendClick();
    QVERIFY(rig.view->message.isEmpty());
    rig.view->recipient = "PC9";
    // Resend only fills in the last message and target; the sent count staying at 2 shows that
    // nothing was sent again.
    rig.sender->Nachrichterneutsenden1Click();
    QCOMPARE(rig.view->message, QByteArray("Gruppe"));
    QCOMPARE(rig.view->recipient, QByteArray("PC1, PC2"));
    QCOMPARE(rig.sent.size(), 2);

    // "Send to all" only sets the broadcast recipient "*" and sends nothing itself.
    rig.sender->BitBtnSendToAllClick();
    QCOMPARE(rig.view->recipient, QByteArray("*"));
    QCOMPARE(rig.sent.size(), 2);

    QVERIFY(!rig.view->status.isEmpty());
    // Typing in the editor clears the status line left by the last send.
    rig.sender->MemoSendChange();
    QVERIFY(rig.view->status.isEmpty());
}

void TestMessages::targetFocusRule_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("focused");
    // A select focuses the editor only when it follows a click with no key pressed since that
    // click. "key click select" focuses, while "click key select" does not.
    QTest::newRow("mouse choice") << QStringLiteral("click select") << 1;
    QTest::newRow("key without click") << QStringLiteral("key select") << 0;
    QTest::newRow("key after the click") << QStringLiteral("click key select") << 0;
    QTest::newRow("click after the key") << QStringLiteral("key click select") << 1;
    QTest::newRow("mouse after keys") << QStringLiteral("key select click select") << 1;
    QTest::newRow("select alone at start") << QStringLiteral("select") << 0;
}

void TestMessages::targetFocusRule() {
    QFETCH(QString, events);
    QFETCH(int, focused);
    int focus = 0;
    // The rule calls this callback for each focus it decides on, so the counter is the number of
    // focus requests.
    TTargetFocusRule rule([&] { ++focus; });
    // The three handlers, fed in the order a combo box reports its notifications.
    for (const QString& e : events.split(QLatin1Char(' '))) {
        if (e == QLatin1String("click"))
            rule.ComboBoxTargetClick();
        else if (e == QLatin1String("key"))
            rule.ComboBoxTargetKeyDown();
        else
            rule.ComboBoxTargetSelect();
    }
    QCOMPARE(focus, focused);
}

// ---------------------------------------------------------------- receiving

void TestMessages::noticeCountsTheSendersMessagesOfATurn() {
    // The messages of one turn get one notice, for the newest, with the
    // number of that sender's messages among them; continuations count not.
    TRig rig;
    // Three messages from PC2 in one turn; the third is a continuation, which the count leaves
    // out.
    for (const QByteArray& text : {QByteArray("eins"), QByteArray("zwei"), QByteArray("KVPALAVEROPARTweiter")})
        rig.receiver->ShowReceivedMessage(dataFrom("PC2", text));
    // A message from another sender in between is neither counted for PC2 nor given a notice of
    // its own in this turn.
    rig.receiver->ShowReceivedMessage(dataFrom("PC3", "von drei"));
    rig.receiver->ShowReceivedMessage(dataFrom("PC2", "drei"));
    QCoreApplication::processEvents();
    QCOMPARE(rig.view->balloons, QStringList{QStringLiteral("Palavero von PC2")});
    QCOMPARE(rig.view->firstLines, QStringList{QStringLiteral("drei")});
    // Only the turn's newest message, "drei" from PC2, gets a notice. Its count is 3: "eins",
    // "zwei" and "drei"; the continuation and PC3's message are left out.
    QCOMPARE(rig.view->noticeCounts, QList<int>{3});
    // The next turn counts anew.
    rig.receive("vier", "PC2");
    // The next turn starts from 1 again.
    QCOMPARE(rig.view->noticeCounts, (QList<int>{3, 1}));
}

void TestMessages::arrivalNoticesReplaceBySender() {
    using TShown = TFakeNotifications::TShown;
    TFakeNotifications service;
    QStringList tray;
    // The tray fallback records each title it is given and reports success.
    TArrivalNotices notices(&service, [&tray](const QString& title) { tray << title; return true; });
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("eins"));
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("zwei"));
    notices.notice(QStringLiteral("PC-C"), QStringLiteral("von C"));
    // An explicit count is added to what the sender already has: 2 shown + 3 = 5, hence "5 neue
    // Nachrichten".
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("fünf"), 3);
    // Closed (expired, dismissed, clicked): the next one counts anew.
    Q_EMIT service.closed(QStringLiteral("PC-B"));
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("sechs"));
    // The third field is the sender, under which a new notice replaces the old one. PC-C has its
    // own and leaves PC-B's count alone.
    QCOMPARE(service.shown, (QList<TShown>{
                                {QStringLiteral("Palavero von PC-B"), QStringLiteral("eins"), QStringLiteral("PC-B")},
                                {QStringLiteral("2 neue Nachrichten von PC-B"), QStringLiteral("zwei"),
                                 QStringLiteral("PC-B")},
                                {QStringLiteral("Palavero von PC-C"), QStringLiteral("von C"), QStringLiteral("PC-C")},
                                {QStringLiteral("5 neue Nachrichten von PC-B"), QStringLiteral("fünf"),
                                 QStringLiteral("PC-B")},
                                {QStringLiteral("Palavero von PC-B"), QStringLiteral("sechs"), QStringLiteral("PC-B")},
                            }));
    // While the service shows the notices, the tray is never used.
    QVERIFY(tray.isEmpty());
}

void TestMessages::arrivalNoticesKeepTheTextOffTheLockScreen() {
    using TShown = TFakeNotifications::TShown;
    TFakeNotifications service;
    TArrivalNotices notices(&service, [](const QString&) { return true; });
    // While locked, notices leave out the body and use the neutral title "Neue Nachricht".
    notices.setLocked(true);
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("Das Passwort ist geheim"));
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("Noch eins"));
    notices.setLocked(false);
    // The count keeps growing across the unlock (3 here), and once unlocked the body is shown
    // again.
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("Wieder da?"));
    QCOMPARE(service.shown,
             (QList<TShown>{
                 {QStringLiteral("Neue Nachricht von PC-B"), QString(), QStringLiteral("PC-B")},
                 {QStringLiteral("2 neue Nachrichten von PC-B"), QString(), QStringLiteral("PC-B")},
                 {QStringLiteral("3 neue Nachrichten von PC-B"), QStringLiteral("Wieder da?"), QStringLiteral("PC-B")},
             }));
}

void TestMessages::arrivalNoticesFallBackToTheTrayOnlyWithoutService() {
    TFakeNotifications service;
    QStringList tray;
    TArrivalNotices notices(&service, [&tray](const QString& title) { tray << title; return true; });
    // A service that went away before it showed one.
    notices.notice(QStringLiteral("PC-B"), QStringLiteral("eins"));
    // A service that reports a notice as not shown sends the same title to the tray instead.
    Q_EMIT service.notShown(QStringLiteral("Palavero von PC-B"), QStringLiteral("eins"));
    QCOMPARE(tray, QStringList{QStringLiteral("Palavero von PC-B")});
    // No service at all, or one that cannot be called: the tray, with the same titles.
    service.available = false;
    // An unavailable service sends the title to the tray, keeping the explicit count in it.
    notices.notice(QStringLiteral("PC-C"), QStringLiteral("zwei"), 2);
    service.available = true;
    service.accepting = false;
    notices.setLocked(true);
    // A service that does not accept the call falls back too, and the locked title is kept in the
    // tray.
    notices.notice(QStringLiteral("PC-D"), QStringLiteral("drei"));
    QCOMPARE(tray, (QStringList{QStringLiteral("Palavero von PC-B"), QStringLiteral("2 neue Nachrichten von PC-C"),
                                QStringLiteral("Neue Nachricht von PC-D")}));
    // Only the first notice reached the service; the two after it went to the tray alone.
    QCOMPARE(service.shown.size(), 1);
    // Without a service object the tray tells of every arrival.
    TArrivalNotices trayOnly(nullptr, [&tray](const QString& title) { tray << title; return true; });
    trayOnly.notice(QStringLiteral("PC-E"), QStringLiteral("vier"));
    QCOMPARE(tray.last(), QStringLiteral("Palavero von PC-E"));
}

void TestMessages::senderShownVisibly_data() {
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("no-break space") << QByteArray("PC2\xa0") << QByteArray("PC2\\u00A0");
    QTest::newRow("soft hyphen") << QByteArray("PC\xad" "2") << QByteArray("PC\\u00AD2");
    QTest::newRow("undefined byte") << QByteArray("PC2\x81") << QByteArray("PC2\\u0081");
    QTest::newRow("en dash") << QByteArray("PC\x96" "2") << QByteArray("PC\\u20132");
    // A name cannot forge a header line of its own.
    QTest::newRow("line break") << QByteArray("PC2\r\n\r\nNachricht von Chef")
                                << QByteArray("PC2\\u000D\\u000A\\u000D\\u000ANachricht von Chef");
}

void TestMessages::senderShownVisibly() {
    // The pane's header and the balloon show what cannot be seen or would be
    // taken for another character; the reply goes to the name as it came, and
    // the log keeps its bytes.
    QFETCH(QByteArray, sender);
    QFETCH(QByteArray, shown);
    TRig rig;
    rig.receive("Hallo", sender);
    // The escaped form appears in the pane header, in the balloon title and in the received
    // record.
    QCOMPARE(rig.view->pane, "Nachricht von " + shown + " (10.12.2026 11:34:00)\r\nHallo");
    QCOMPARE(rig.view->balloons, QStringList{"Palavero von " + Ansi::toUnicode(shown)});
    QCOMPARE(rig.receiver->receivedText(), TMessageLog::receivedEntry(shown, kStamp, "Hallo"));
    // The reply goes to the name as it arrived, and the log keeps its raw bytes.
    QCOMPARE(rig.view->recipient, sender);
    QCOMPARE(rig.logBytes(), TMessageLog::receivedEntry(sender, kStamp, "Hallo"));
}

void TestMessages::receiveMessages() {
    TRig rig;
    // A draft to a group keeps its recipient when a message arrives.
    rig.view->message = "Ich schreibe gerade";
    // A group entry together with an unsent draft must survive an arriving message.
    rig.view->recipient = "<B\xfcro>";

    rig.receive("Erste", "PC2");
    const QByteArray first("Nachricht von PC2 (10.12.2026 11:34:00)\r\nErste");
    QCOMPARE(rig.receiver->pendingText(), first);
    QCOMPARE(rig.view->pane, first);
    QCOMPARE(rig.view->recipient, QByteArray("<B\xfcro>"));
    QCOMPARE(rig.view->message, QByteArray("Ich schreibe gerade"));
    // Each turn that shows something requests the message view once.
    QCOMPARE(rig.view->messageViews, 1);
    QCOMPARE(rig.view->balloons, QStringList{QStringLiteral("Palavero von PC2")});

    // With an empty editor the sender is preset: the reply case.
    rig.view->message.clear();
    // Clearing the editor first makes this the reply case: the sender becomes the recipient.
    rig.receive("Zweite\r\nZeile", "B\xfcro");
    // In the pending text, messages after the first are set off by CR LF and a line of
    // underscores; the first has no separator.
    const QByteArray both = first + "\r\n_______________________________________\r\n"
                                    "Nachricht von B\xfcro (10.12.2026 11:34:00)\r\nZweite\r\nZeile";
    QCOMPARE(rig.receiver->pendingText(), both);
    QCOMPARE(rig.view->pane, both);
    QCOMPARE(rig.view->recipient, QByteArray("B\xfcro"));
    QCOMPARE(rig.view->balloons.last(), QStringLiteral("Palavero von Büro"));
    // The notice carries only the first line of a message, so "Zweite\r\nZeile" gives "Zweite".
    QCOMPARE(rig.view->firstLines, (QStringList{QStringLiteral("Erste"), QStringLiteral("Zweite")}));

    const QByteArray entries = TMessageLog::receivedEntry("PC2", kStamp, "Erste") +
                               TMessageLog::receivedEntry("B\xfcro", kStamp, "Zweite\r\nZeile");
    QCOMPARE(rig.receiver->receivedText(), entries);
    QCOMPARE(rig.logBytes(), entries);

    // History off: the record still grows, the file stays untouched.
    TRig off;
    off.settings.history = false;
    off.receive("x", "PC2");
    QVERIFY(!off.receiver->receivedText().isEmpty());
    QVERIFY(!QFile::exists(off.log.LogFilePath()));
}

void TestMessages::continuation_data() {
    QTest::addColumn<bool>("afterMessage");
    QTest::addColumn<int>("partLength");
    QTest::addColumn<int>("added");
    // A continuation adds at most 300 characters: 500 give the first 300, 12 are added whole, and
    // the bare marker adds nothing.
    QTest::newRow("500 characters add 300") << true << 500 << 300;
    QTest::newRow("short part added whole") << true << 12 << 12;
    QTest::newRow("into an empty pane") << false << 40 << 40;
    QTest::newRow("marker alone") << true << 0 << 0;
}

void TestMessages::continuation() {
    QFETCH(bool, afterMessage);
    QFETCH(int, partLength);
    QFETCH(int, added);
    TRig rig;
    // Beep is on, so the unchanged tone count below shows that continuations make no sound.
    rig.settings.beep = true;
    if (afterMessage)
        rig.receive("Anfang", "PC2");
    const QByteArray pendingBefore = rig.receiver->pendingText();
    const QByteArray receivedBefore = rig.receiver->receivedText();
    const QByteArray logBefore = rig.logBytes();
    const int tonesBefore = rig.sound.toneCalls.size();
    rig.view->recipient = "PC7";
    const int viewsBefore = rig.view->messageViews;

    QByteArray part;
    // The letters cycle a to z, so part.left(added) can be told apart from any other 300-character
    // slice.
    for (int i = 0; i < partLength; ++i)
        part.append(char('a' + i % 26));
    rig.receive("KVPALAVEROPART" + part, "PC3");

    const QByteArray taken = part.left(added);
    // The taken part is added to the pending text, the received record and the log without a
    // header or separator.
    QCOMPARE(rig.receiver->pendingText(), pendingBefore + taken);
    QCOMPARE(rig.receiver->receivedText(), receivedBefore + taken);
    QCOMPARE(rig.view->pane, rig.receiver->pendingText());
    QCOMPARE(rig.logBytes(), logBefore + taken);
    // A continuation does not preset its sender as recipient, but it still requests the view and
    // gives a notice from its sender.
    QCOMPARE(rig.view->recipient, QByteArray("PC7"));
    QCOMPARE(rig.sound.toneCalls.size(), tonesBefore);
    QCOMPARE(rig.view->messageViews, viewsBefore + 1);
    QCOMPARE(rig.view->balloons.last(), QStringLiteral("Palavero von PC3"));
}

void TestMessages::arrivalSignal_data() {
    QTest::addColumn<bool>("beep");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("stillPlaying");
    QTest::addColumn<int>("toneCalls");
    QTest::addColumn<int>("fileCalls");
    // Columns: beep setting, sound setting, whether the sound file exists, whether a sound is
    // still playing, then the expected tone and file calls.
    QTest::newRow("beep only") << true << false << true << false << 1 << 0;
    QTest::newRow("beep and sound") << true << true << true << false << 1 << 1;
    QTest::newRow("sound file missing: tones only") << true << true << false << false << 1 << 0;
    QTest::newRow("beep off: silent") << false << true << true << false << 0 << 0;
    // While a sound is still playing, no new tones start, even with beep on.
    QTest::newRow("still sounding: no second tones") << true << false << true << true << 0 << 0;
}

void TestMessages::arrivalSignal() {
    QFETCH(bool, beep);
    QFETCH(bool, sound);
    QFETCH(bool, fileExists);
    QFETCH(bool, stillPlaying);
    QFETCH(int, toneCalls);
    QFETCH(int, fileCalls);
    TRig rig;
    rig.settings.beep = beep;
    rig.settings.sound = sound;
    rig.settings.soundFile = rig.temp.filePath(QStringLiteral("ding.wav"));
    if (fileExists)
        writeFile(rig.settings.soundFile, "RIFF");
    rig.sound.playing = stillPlaying;

    rig.receive("Hallo", "PC2");

    QCOMPARE(rig.sound.toneCalls.size(), toneCalls);
    if (toneCalls) {
        const QList<TTone> tones = rig.sound.toneCalls.at(0);
        QCOMPARE(tones.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The tones rise by 30 Hz: 400, 430 and 460 Hz, each lasting 25 ms.
            QCOMPARE(tones.at(i).frequencyHz, 400 + 30 * i);
            QCOMPARE(tones.at(i).durationMs, 25);
        }
    }
    // The sound file plays only with both beep and sound on and the file present; a missing file
    // leaves the tones alone.
    QCOMPARE(rig.sound.files.size(), fileCalls);
    if (fileCalls)
        QCOMPARE(rig.sound.files.at(0), rig.settings.soundFile);
}

void TestMessages::noBalloonWithoutTray() {
    TRig rig;
    // Without a tray no balloon is shown, but the message still reaches the pane and the view.
    rig.view->trayExists = false;
    rig.receive("Hallo", "PC2");
    QVERIFY(rig.view->balloons.isEmpty());
    QCOMPARE(rig.view->messageViews, 1);
    QCOMPARE(rig.view->pane, rig.receiver->pendingText());
    rig.view->trayExists = true;
    rig.receive("Hallo", "PC2");
    QCOMPARE(rig.view->balloons, QStringList{QStringLiteral("Palavero von PC2")});
}

void TestMessages::paneUpdates_data() {
    // "part" sends a continuation, "hide" puts the window away, "send" sends successfully, "other"
    // shows the received record; empty does nothing.
    QTest::addColumn<QString>("between"); // what happens between the two messages
    QTest::addColumn<bool>("appends");
    QTest::newRow("second message appends") << QString() << true;
    QTest::newRow("continuation appends") << QStringLiteral("part") << true;
    QTest::newRow("window put away") << QStringLiteral("hide") << false;
    QTest::newRow("successful send") << QStringLiteral("send") << false;
    QTest::newRow("pane set elsewhere") << QStringLiteral("other") << false;
}

void TestMessages::paneUpdates() {
    QFETCH(QString, between);
    QFETCH(bool, appends);
    TRig rig;
    rig.receive("Erste", "PC2");
    // The first message of an empty pane sets it once and appends nothing.
    QCOMPARE(rig.view->paneSets, 1);
    QVERIFY(rig.view->appended.isEmpty());

    if (between == QLatin1String("part")) {
        rig.receive("KVPALAVEROPART mehr", "PC2");
    } else if (between == QLatin1String("hide")) {
        rig.receiver->putAway();
    } else if (between == QLatin1String("send")) {
        rig.view->recipient = "PC1";
        rig.sender->BitBtnSendClick();
    } else if (between == QLatin1String("other")) {
        // Showing the received record puts different text into the pane, so the next message must
        // reset it rather than append.
        rig.receiver->showReceivedText();
        QCOMPARE(rig.view->pane, rig.receiver->receivedText());
    }
    const QByteArray before = rig.receiver->pendingText();
    const int setsBefore = rig.view->paneSets;
    rig.receive("Zweite", "PC3");

    QCOMPARE(rig.view->pane, rig.receiver->pendingText());
    if (appends) {
        QCOMPARE(rig.view->paneSets, setsBefore);
        // The append must be exactly the new tail of the pending text, from the old length on.
        QCOMPARE(rig.view->appended.last(), rig.receiver->pendingText().mid(before.size()));
    } else {
        // After hiding, a successful send or other pane content, the next message rebuilds the
        // pane with a single reset.
        QCOMPARE(rig.view->paneSets, setsBefore + 1);
    }
}

void TestMessages::receiveWhileLogBoxOpen() {
    TRig rig;
    writeFile(rig.temp.filePath(QStringLiteral("plain")), "x");
    // A data folder under a regular file makes every log write fail and show a box.
    rig.dataDir = rig.temp.filePath(QStringLiteral("plain/Korvel"));
    rig.receive("Erste", "PC1");
    QCOMPARE(rig.boxes.boxes.size(), 1);
    rig.boxes.boxes.clear();

    // A datagram handled inside the log error box (its modal loop runs the
    // event loop): one box, both messages in order.
    bool once = false;
    // Receives a second message while the box for the outer one is open, as a datagram handled in
    // the box's modal loop would arrive.
    rig.boxes.whileOpen = [&] {
        if (!once) {
            once = true;
            rig.receive("Innen", "PC3");
        }
    };
    rig.receive("Aussen", "PC2");
    // The inner message's deferred work may only run after the box returns, so the comparison
    // waits with QTRY.
    QTRY_COMPARE(rig.view->pane, rig.receiver->pendingText());
    QCOMPARE(rig.boxes.boxes.size(), 1);
    // The outer message comes before the inner one in the pending text, and both share the single
    // box.
    QVERIFY(rig.receiver->pendingText().indexOf("Aussen") < rig.receiver->pendingText().indexOf("Innen"));
    // The newest message presets the recipient and has the last notice.
    QCOMPARE(rig.view->recipient, QByteArray("PC3"));
    QCOMPARE(rig.view->balloons.last(), QStringLiteral("Palavero von PC3"));
    QCOMPARE(rig.receiver->receivedText(), TMessageLog::receivedEntry("PC1", kStamp, "Erste") +
                                          TMessageLog::receivedEntry("PC2", kStamp, "Aussen") +
                                          TMessageLog::receivedEntry("PC3", kStamp, "Innen"));
}

// Messages received in one event-loop turn: the texts and the recipient at
// once; the pane, the window, the notice and the log once, afterwards, in order.
void TestMessages::receiveGathersPerTurn() {
    TRig rig;
    // Three messages in one turn without running the event loop in between.
    rig.receiver->ShowReceivedMessage(dataFrom("PC1", "Erste"));
    rig.receiver->ShowReceivedMessage(dataFrom("PC1", "KVPALAVEROPART dazu"));
    rig.receiver->ShowReceivedMessage(dataFrom("PC2", "Zweite\r\nZeile"));
    const QByteArray entries = TMessageLog::receivedEntry("PC1", kStamp, "Erste") +
                               TMessageLog::continuationEntry(" dazu") +
                               TMessageLog::receivedEntry("PC2", kStamp, "Zweite\r\nZeile");
    QCOMPARE(rig.receiver->receivedText(), entries);
    QVERIFY(rig.receiver->pendingText().endsWith("\r\nZweite\r\nZeile"));
    QCOMPARE(rig.view->recipient, QByteArray("PC2"));
    // Before the turn ends, the received record and the recipient are already updated, but the
    // pane and the view are not.
    QCOMPARE(rig.view->paneSets, 0);
    QCOMPARE(rig.view->messageViews, 0);

    // A sent entry written before the turn ends comes after the received ones.
    const QByteArray sent = TMessageLog::sentEntry("PC2", kStamp, "Antwort");
    // The log writes the gathered received entries before any sent entry appended later, so the
    // file keeps the real order.
    rig.log.AppendToLog(sent);
    QCOMPARE(rig.logBytes(), entries + sent);

    QCoreApplication::processEvents();
    QCOMPARE(rig.view->pane, rig.receiver->pendingText());
    // The whole turn reaches the pane as exactly one update, either a reset or an append.
    QCOMPARE(rig.view->paneSets + rig.view->appended.size(), 1);
    QCOMPARE(rig.view->messageViews, 1);
    QCOMPARE(rig.view->balloons, QStringList{QStringLiteral("Palavero von PC2")});
    QCOMPARE(rig.view->firstLines, QStringList{QStringLiteral("Zweite")});

    // The next turn appends only what is new, and the log gets it once.
    rig.receiver->ShowReceivedMessage(dataFrom("PC3", "Dritte"));
    rig.receiver->ShowReceivedMessage(dataFrom("PC3", "Vierte"));
    QCoreApplication::processEvents();
    QCOMPARE(rig.view->pane, rig.receiver->pendingText());
    // The second turn appends once and does not reset; its two messages are logged once each.
    QCOMPARE(rig.view->paneSets, 1);
    QCOMPARE(rig.view->appended.size(), 1);
    QCOMPARE(rig.logBytes(), entries + sent + TMessageLog::receivedEntry("PC3", kStamp, "Dritte") +
                                 TMessageLog::receivedEntry("PC3", kStamp, "Vierte"));
}

// A stream of messages keeps the pending and the received text bounded: the
// oldest whole messages go, a marker line says so, the log keeps everything.
// The pane only loses its oldest lines; it is not filled anew.
// While datagrams flood in, messages are shown and logged together once the
// flush gap has passed; the first after a flush-free time at once, and every
// message at once when there is no flood.
void TestMessages::receiveFloodFlushesOncePerGap() {
    TRig rig;
    bool flood = false;
    // The load test decides whether the receiver treats the input as a flood.
    rig.receiver->setLoadTest([&flood] { return flood; });
    // A gap of 1000 ms between flushes during a flood.
    rig.receiver->setFlushGap(1000);
    rig.receive("Null", "PC0");
    rig.receive("Eins", "PC0");
    QCOMPARE(rig.view->messageViews, 2);
    const QByteArray quiet = TMessageLog::receivedEntry("PC0", kStamp, "Null") + TMessageLog::receivedEntry("PC0", kStamp, "Eins");
    QCOMPARE(rig.logBytes(), quiet);

    flood = true;
    // Waiting longer than the gap makes the first flood message a message after a flush-free time,
    // so it is shown at once.
    QTest::qWait(1100);
    rig.receive("Erste", "PC1");
    QCOMPARE(rig.view->messageViews, 3);
    QCOMPARE(rig.logBytes(), quiet + TMessageLog::receivedEntry("PC1", kStamp, "Erste"));

    // Within the gap these two are only gathered: no view request, not in the pane, not in the
    // log.
    rig.receive("Zweite", "PC2");
    rig.receive("Dritte", "PC3");
    QCOMPARE(rig.view->messageViews, 3);
    QVERIFY(!rig.view->pane.contains("Zweite"));
    QCOMPARE(rig.logBytes(), quiet + TMessageLog::receivedEntry("PC1", kStamp, "Erste"));

    // The first message after the flood is done in its own turn, with those gathered.
    flood = false;
    // With the flood over, this message is done at once together with the two gathered ones, in
    // arrival order.
    rig.receive("Vierte", "PC4");
    QCOMPARE(rig.view->messageViews, 4);
    QCOMPARE(rig.view->pane, rig.receiver->pendingText());
    QCOMPARE(rig.logBytes(), quiet + TMessageLog::receivedEntry("PC1", kStamp, "Erste") +
                                 TMessageLog::receivedEntry("PC2", kStamp, "Zweite") +
                                 TMessageLog::receivedEntry("PC3", kStamp, "Dritte") +
                                 TMessageLog::receivedEntry("PC4", kStamp, "Vierte"));
    QCOMPARE(rig.view->balloons.last(), QStringLiteral("Palavero von PC4"));

    // Under a flood, the gathered messages are done once the gap has passed.
    flood = true;
    rig.receive("Fuenfte", "PC5");
    // 50 ms is well inside the 1000 ms gap, so the second message waits for the gap's flush; QTRY
    // allows up to 5 s for it.
    QTest::qWait(50);
    rig.receive("Sechste", "PC6");
    QCOMPARE(rig.view->messageViews, 4);
    QTRY_COMPARE_WITH_TIMEOUT(rig.view->messageViews, 5, 5000);
    QCOMPARE(rig.view->pane, rig.receiver->pendingText());
}

void TestMessages::receivedTextIsBounded() {
    TRig rig;
    TRichEditURL pane;
    pane.follow(*rig.receiver);
    const int count = 400; // 400 messages of 8 000 bytes: three times the bound
    // Each payload is about 8000 bytes, starts with its number and is padded with one letter, so
    // any dropped or reordered message would show.
    auto payload = [](int i) { return "Nr. " + QByteArray::number(i) + ' ' + QByteArray(7990, char('a' + i % 26)); };
    for (int i = 0; i < count; ++i) {
        rig.receive(payload(i), "PC2");
        // The bound holds after every single message, not only at the end.
        QVERIFY(rig.receiver->pendingText().size() <= TMessageReceiver::kMaxKeptText);
        QVERIFY(rig.receiver->receivedText().size() <= TMessageReceiver::kMaxKeptText);
    }
    const QByteArray marker = TMessageReceiver::olderDroppedLine() + "\r\n";
    const QByteArray sep = TMessageLog::separatorLine();
    for (const QByteArray* text : {&rig.receiver->pendingText(), &rig.receiver->receivedText()}) {
        // After a cut the text starts with the marker line, then a separator and a whole message
        // header, never part of a message.
        QVERIFY(text->startsWith(marker + sep + "\r\nNachricht von PC2 ("));
        QVERIFY(text->size() > TMessageReceiver::kKeptAfterCut / 2);
        // Whole messages, the newest last, none lost in between.
        const QByteArray boundary = sep + "\r\nNachricht von PC2 (" + kStamp + ")\r\n";
        // Payloads, stamps and headers contain no underscore, so splitting at '_' leaves the
        // pieces after each separator. Those starting with CR LF and a header each hold one
        // message.
        const QList<QByteArray> pieces = text->mid(marker.size()).split('_');
        QByteArrayList messages;
        for (const QByteArray& piece : pieces) {
            if (piece.startsWith("\r\nNachricht von "))
                messages << piece.mid(piece.indexOf(")\r\n") + 3).trimmed();
        }
        QVERIFY(messages.size() > 10);
        // The kept messages must be the newest ones, each numbered one higher than the last; this
        // proves none were lost in between.
        const int oldest = count - int(messages.size());
        QVERIFY(oldest > 0);
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(messages.at(i) == payload(oldest + i), qPrintable(QString::number(i)));
        QVERIFY(text->startsWith(marker + boundary));
    }
    // The received record ends with the newest payload and its CR LF, as each received entry does.
    QVERIFY(rig.receiver->receivedText().endsWith(payload(count - 1) + "\r\n"));
    // The pane shows the bounded pending text.
    QCOMPARE(pane.shownText(), paneTextOf(rig.receiver->pendingText()));
    // Only the first message reset the pane; every later cut reached it as a head replacement.
    QCOMPARE(rig.view->paneSets, 1);
    QVERIFY(rig.view->headsReplaced >= 2);
    // The log has every message.
    QFile log(rig.log.LogFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // The log keeps all 400 messages and never the marker line.
    QCOMPARE(logged.count("Nachricht von PC2"), count);
    QVERIFY(!logged.contains(TMessageReceiver::olderDroppedLine()));

    // One message that grows past the bound by continuations keeps its newest part.
    rig.receiver->putAway();
    rig.receive("Anfang", "PC3");
    // 4000 continuations of 300 bytes make one message far longer than the bound.
    for (int i = 0; i < 4000; ++i)
        rig.receive("KVPALAVEROPART" + QByteArray(299, 'x') + '\n', "PC3");
    QVERIFY(rig.receiver->pendingText().size() <= TMessageReceiver::kMaxKeptText);
    // The cut falls inside the continuation text, so the kept part starts with x's right after the
    // marker and the header is gone.
    QVERIFY(rig.receiver->pendingText().startsWith(marker + "xxx"));
    QCOMPARE(pane.shownText(), paneTextOf(rig.receiver->pendingText()));
    QCOMPARE(rig.view->paneSets, 2);
}

void TestMessages::receiveIntoRealPane() {
    TRig rig;
    TRichEditURL pane;
    pane.follow(*rig.receiver);

    // Markup and a file: address must reach the pane as plain text; file: is not made a link.
    rig.receive("<b>fett</b> file:///etc/passwd", "PC2");
    rig.receive("siehe http://example.org/a und www.example.com.", "PC3");
    rig.receive("KVPALAVEROPART und https://x.ch", "PC3");

    QCOMPARE(pane.shownText(), paneTextOf(rig.receiver->pendingText()));
    QCOMPARE(pane.toPlainText(), paneTextOf(rig.receiver->pendingText()));
    QVERIFY(pane.toPlainText().contains(QStringLiteral("<b>fett</b> file:///etc/passwd")));
    QStringList linkTexts;
    for (const LinkFinder::TLink& l : pane.links())
        linkTexts << pane.shownText().mid(l.start, l.length);
    // The trailing full stop is not part of the www link, and the link in the continuation is
    // found too.
    QCOMPARE(linkTexts, (QStringList{"http://example.org/a", "www.example.com", "https://x.ch"}));
    // The first message resets the pane, and the next two are each appended in their own turn.
    QCOMPARE(rig.view->appended.size(), 2);
}

// ---------------------------------------------------------------- message pane

void TestMessages::links_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    // Each row gives a text and the link texts LinkFinder must find in it, in order.
    QTest::newRow("http") << QStringLiteral("siehe http://example.org/x?a=1 bitte")
                          << QStringList{"http://example.org/x?a=1"};
    QTest::newRow("https, ftp, mailto") << QStringLiteral("https://a.ch ftp://b.de mailto:c@d.ch")
                                        << QStringList{"https://a.ch", "ftp://b.de", "mailto:c@d.ch"};
    QTest::newRow("www") << QStringLiteral("www.example.com") << QStringList{"www.example.com"};
    QTest::newRow("letter case") << QStringLiteral("HTTP://EXAMPLE.ORG WWW.X.DE")
                                 << QStringList{"HTTP://EXAMPLE.ORG", "WWW.X.DE"};
    // Closing punctuation after a link is left out, but a parenthesis opened inside the link stays
    // in it.
    QTest::newRow("closing punctuation")
        << QStringLiteral("(auf www.x.ch), oder http://y.de/a.") << QStringList{"www.x.ch", "http://y.de/a"};
    QTest::newRow("balanced parenthesis")
        << QStringLiteral("http://w.org/F_(b)") << QStringList{"http://w.org/F_(b)"};
    QTest::newRow("line breaks end links")
        << QStringLiteral("http://a.de\nwww.b.de") << QStringList{"http://a.de", "www.b.de"};
    QTest::newRow("markup quotes end links")
        << QStringLiteral("<a href=\"http://a.de\">x</a>") << QStringList{"http://a.de"};
    QTest::newRow("other schemes stay text")
        << QStringLiteral("file:///etc/passwd javascript:alert(1) data:text/html,x smb://srv/a news:x")
        << QStringList();
    QTest::newRow("no link inside a word or another address")
        << QStringLiteral("xhttp://a.de file://www.x.de a.www.b.de") << QStringList();
    QTest::newRow("prefix alone") << QStringLiteral("http:// www. mailto:") << QStringList();
}

void TestMessages::links() {
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QStringList found;
    for (const LinkFinder::TLink& l : LinkFinder::find(text))
        found << text.mid(l.start, l.length);
    QCOMPARE(found, links);
    QCOMPARE(LinkFinder::urlForOpening(QStringLiteral("www.x.ch")), QStringLiteral("http://www.x.ch"));
    QCOMPARE(LinkFinder::urlForOpening(QStringLiteral("mailto:a@b.ch")), QStringLiteral("mailto:a@b.ch"));
}

void TestMessages::paneShowsPlainText() {
    TRichEditURL pane;
    // Read-only, no link opening by the widget itself, and no horizontal scroll bar.
    QVERIFY(pane.isReadOnly());
    QVERIFY(!pane.openLinks());
    QVERIFY(!pane.openExternalLinks());
    QCOMPARE(pane.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Markup, an image tag and an entity must be shown literally, and the ANSI byte decoded.
    pane.setAnsiText("<b>x</b>\r\n<img src=\"a.png\"> &amp; file:///etc/passwd \xe4");
    QCOMPARE(pane.toPlainText(), QStringLiteral("<b>x</b>\n<img src=\"a.png\"> &amp; file:///etc/passwd ä"));
    QVERIFY(pane.links().isEmpty());
    // The literal "<b>x" appears only escaped in the HTML, showing it was never taken as markup.
    QVERIFY(!pane.toHtml().contains(QStringLiteral("<b>x")));
    // setAnsiText replaces the whole content.
    pane.setAnsiText("neu");
    QCOMPARE(pane.toPlainText(), QStringLiteral("neu"));
}

void TestMessages::paneAppendAcrossSeam_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QList<QByteArray>>("appends");
    QTest::addColumn<QStringList>("links");
    // Each row sets the first piece, appends the others, and expects the same links as setting all
    // the text at once.
    QTest::newRow("link completed by the next piece")
        << QByteArray("siehe www.exa") << QList<QByteArray>{"mple.com jetzt"}
        << QStringList{"www.example.com"};
    QTest::newRow("link started by the next piece")
        << QByteArray("mail ") << QList<QByteArray>{"mailto:a@b.ch", "x"} << QStringList{"mailto:a@b.chx"};
    QTest::newRow("word becomes a scheme")
        << QByteArray("http") << QList<QByteArray>{"://a.de"} << QStringList{"http://a.de"};
    // A CR LF split between two pieces must still give one line break, not two.
    QTest::newRow("CR LF split over pieces")
        << QByteArray("a\r") << QList<QByteArray>{"\nhttp://b.de\r\n", "c"} << QStringList{"http://b.de"};
    QTest::newRow("earlier links kept") << QByteArray("www.a.ch und ") << QList<QByteArray>{"www.b.ch"}
                                        << QStringList{"www.a.ch", "www.b.ch"};
}

void TestMessages::paneAppendAcrossSeam() {
    QFETCH(QByteArray, first);
    QFETCH(QList<QByteArray>, appends);
    QFETCH(QStringList, links);
    TRichEditURL pane;
    pane.setAnsiText(first);
    QByteArray all = first;
    for (const QByteArray& a : appends) {
        pane.appendAnsiText(a);
        all += a;
    }
    TRichEditURL whole;
    whole.setAnsiText(all);
    // Appending piece by piece must give the same text and links as setting everything at once.
    QCOMPARE(pane.toPlainText(), whole.toPlainText());
    QCOMPARE(pane.links(), whole.links());
    QStringList found;
    for (const LinkFinder::TLink& l : pane.links())
        found << pane.shownText().mid(l.start, l.length);
    QCOMPARE(found, links);
    // The document carries the links too.
    for (const LinkFinder::TLink& l : pane.links()) {
        QTextCursor c(pane.document());
        // A cursor's char format is that of the character before its position, so start + 1 reads
        // the link's first character.
        c.setPosition(int(l.start + 1));
        QVERIFY(c.charFormat().isAnchor());
        QCOMPARE(c.charFormat().anchorHref(), pane.shownText().mid(l.start, l.length));
    }
}

// A line that grows by continuations without end is laid out in paragraphs of
// bounded length; the shown text, the links and what is copied are unchanged.
void TestMessages::paneLongLine() {
    QByteArray first = "Nachricht von PC2 (24.11.2014 09:15:02)\r\nAnfang ";
    QList<QByteArray> appends;
    // 40 pieces of 299 letters and a blank make one line of 12000 characters, which the pane must
    // split.
    for (int i = 0; i < 40; ++i)
        appends << QByteArray(299, char('a' + i % 26)) + ' ';
    // A long address without a blank, added in pieces: broken inside.
    appends << "www.example.com/" + QByteArray(150, 'p') << QByteArray(300, 'q') << QByteArray(300, 'r')
            << QByteArray(300, 's') << " Ende\r\nneue Zeile";
    TRichEditURL pane;
    pane.setAnsiText(first);
    QByteArray all = first;
    for (const QByteArray& a : appends) {
        pane.appendAnsiText(a);
        all += a;
    }
    TRichEditURL whole;
    whole.setAnsiText(all);
    const QString shown = paneTextOf(all);
    QCOMPARE(pane.shownText(), shown);
    QCOMPARE(whole.shownText(), shown);
    QCOMPARE(pane.links(), whole.links());
    QCOMPARE(pane.softBreaks(), whole.softBreaks());
    QVERIFY(pane.softBreaks().size() >= 10);
    // Each soft break adds one paragraph separator to the plain text, so its length is the shown
    // text plus the number of breaks.
    QCOMPARE(pane.toPlainText().size(), shown.size() + pane.softBreaks().size());
    for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next())
        QVERIFY(b.length() <= TRichEditURL::kMaxBlock + TRichEditURL::kBreakSearch + 1);

    // The address keeps its whole target on both sides of the break inside it.
    QCOMPARE(pane.links().size(), 1);
    const LinkFinder::TLink l = pane.links().first();
    const QString address = shown.mid(l.start, l.length);
    QVERIFY(address.startsWith(QLatin1String("www.example.com/pp")) && address.endsWith(QLatin1String("ss")));
    int anchored = 0;
    // Every anchored fragment in every paragraph must carry the whole address, and together they
    // must cover the link exactly.
    for (QTextBlock b = pane.document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                QCOMPARE(it.fragment().charFormat().anchorHref(), address);
                anchored += it.fragment().length();
            }
        }
    }
    QCOMPARE(anchored, int(l.length));

    // Copying gives the shown text, without the pane's breaks.
    pane.selectAll();
    pane.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
}

void TestMessages::paneHeadReplaced_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("oldHead");
    QTest::addColumn<QByteArray>("newHead");
    QTest::addColumn<bool>("replaced");
    // Both head and tail hold links and lines long enough for soft breaks, so the replacement must
    // handle both.
    const QByteArray head = "siehe www.alt.example/a\r\n" + QByteArray(1500, 'x') + " y\r\n";
    const QByteArray tail = "Rest mit http://neu.example/b und " + QByteArray(2500, 'z') + " www.ende.example\r\nletzte";
    const QByteArray marker = TMessageReceiver::olderDroppedLine() + "\r\n";
    QTest::newRow("links and breaks in both parts") << head + tail << head << marker << true;
    // The old head may end at any line end, here just before the last line.
    QTest::newRow("everything but the last line") << head + tail << head + tail.left(tail.indexOf('\n') + 1) << marker
                                                  << true;
    // A lone CR counts as a line end for the old head.
    QTest::newRow("lone CR line ends") << QByteArray("eins\rzwei\rdrei") << QByteArray("eins\r") << marker << true;
    // A replacement is refused if the old head does not begin the text or ends inside a line, if
    // the new head has no line end, or if it holds a link.
    QTest::newRow("not the beginning") << head + tail << QByteArray("siehe www.anders/a\r\n") << marker << false;
    QTest::newRow("head ends inside a line") << head + tail << head.left(10) << marker << false;
    QTest::newRow("new head without line end") << head + tail << head << QByteArray("Marke") << false;
    QTest::newRow("new head with a link") << head + tail << head << QByteArray("www.x.example\r\n") << false;
}

// Dropping the oldest lines of the pane leaves it as if the rest had been set
// anew: the same text, links and breaks.
void TestMessages::paneHeadReplaced() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, oldHead);
    QFETCH(QByteArray, newHead);
    QFETCH(bool, replaced);
    TRichEditURL pane;
    // The pane is built by a set and an append, so a seam lies inside the text being replaced.
    pane.setAnsiText(text.left(text.size() / 2));
    pane.appendAnsiText(text.mid(text.size() / 2));
    const QString before = pane.toPlainText();
    QCOMPARE(pane.replaceAnsiHead(oldHead, newHead), replaced);
    if (!replaced) {
        // A refused replacement leaves the pane exactly as it was.
        QCOMPARE(pane.toPlainText(), before);
        return;
    }
    TRichEditURL whole;
    // The reference pane is set in one go with the text the replacement should give.
    whole.setAnsiText(newHead + text.mid(oldHead.size()));
    QCOMPARE(pane.shownText(), whole.shownText());
    QCOMPARE(pane.links(), whole.links());
    QCOMPARE(pane.softBreaks(), whole.softBreaks());
    // Each paragraph with its runs of text and their link targets.
    auto runs = [](const QTextDocument* document) {
        QStringList result;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            result << QStringLiteral("|");
            for (auto it = b.begin(); !it.atEnd(); ++it)
                result << it.fragment().text() + QStringLiteral(" -> ") + it.fragment().charFormat().anchorHref();
        }
        return result;
    };
    QCOMPARE(runs(pane.document()), runs(whole.document()));
}

void TestMessages::paneClick() {
    TRichEditURL pane;
    pane.resize(400, 200);
    pane.setAnsiText("Hallo, siehe http://example.org/seite heute");
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy spy(&pane, &TRichEditURL::OnURLClick);

    const LinkFinder::TLink link = pane.links().value(0);
    QTextCursor atLink(pane.document());
    atLink.setPosition(int(link.start + 5));
    // cursorRect is a thin rectangle between characters; 2 px to the right lands on the character
    // after the position.
    const QPoint onLink = pane.cursorRect(atLink).center() + QPoint(2, 0);
    QTextCursor atText(pane.document());
    atText.setPosition(2);
    const QPoint onText = pane.cursorRect(atText).center() + QPoint(2, 0);

    // A right click on the link and a left click on plain text must not emit.
    QTest::mousePress(pane.viewport(), Qt::RightButton, {}, onLink);
    QTest::mouseRelease(pane.viewport(), Qt::RightButton, {}, onLink);
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, onText);
    QCOMPARE(spy.count(), 0);

    QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, onLink);
    // The signal fires on the left press and carries the pane and the link's full text.
    QCOMPARE(spy.count(), 1); // on the press, not the release
    QCOMPARE(spy.at(0).at(0).value<QObject*>(), &pane);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("http://example.org/seite"));
    QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, onLink);
    QCOMPARE(spy.count(), 1);
    // After the release the link's text is selected, and no second signal has fired.
    QCOMPARE(pane.textCursor().selectedText(), QStringLiteral("http://example.org/seite"));
    // The pane stays where it is: nothing was loaded.
    QCOMPARE(pane.toPlainText(), QStringLiteral("Hallo, siehe http://example.org/seite heute"));
}

PALAVERO_TEST_MAIN(TestMessages)
#include "tst_messages.moc"
