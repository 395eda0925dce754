/*
 * Qt Test cases for the peer datagram layer: building and splitting the datagram text, dispatch in
 * TDatagramHandler, address rules and real loopback sockets in TUdpEndpoint, the sorted
 * TTargetList model, and TPresence with its TNetworkWatch. Endpoint and presence cases build a
 * TNetFixture, which joins fake network info and message boxes with an endpoint, handler, target
 * list and presence. What the endpoint sends lands on a TWire socket, and peers speak through
 * TPeer from their own loopback address. The German default set in initTestCase underlies the
 * expected status and sort texts.
 */
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "core/Ansi.h"
#include "core/Timestamp.h"
#include "net/Datagram.h"
#include "net/DatagramHandler.h"
#include "net/NetworkWatch.h"
#include "net/Presence.h"
#include "net/TargetList.h"
#include "net/UdpEndpoint.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

namespace {

using Events = QStringList;

// Records every signal of a handler as one line of text.
struct TDispatchLog {
    // One line per dispatched signal in arrival order, for example "connect PC-04" or "data PC-04
    // Hallo"; a groups line holds only the payload.
    Events events;
    // Every status text, kept apart from the events so a case can require exactly one per datagram
    // even when no event follows.
    QStringList status;
    // The lambdas capture this with no context object, so nothing disconnects them when the log
    // goes away: the log must live as long as the handler can emit. Byte fields go through
    // Ansi::toUnicode so rows can state names beyond ASCII as QString.
    explicit TDispatchLog(TDatagramHandler& h) {
        QObject::connect(&h, &TDatagramHandler::statusText, [this](const QString& s) { status << s; });
        QObject::connect(&h, &TDatagramHandler::connectReceived,
                         [this](const TDatagram& d) { events << "connect " + Ansi::toUnicode(d.senderName); });
        QObject::connect(&h, &TDatagramHandler::disconnectReceived,
                         [this](const TDatagram& d) { events << "disconnect " + Ansi::toUnicode(d.senderName); });
        QObject::connect(&h, &TDatagramHandler::refreshReceived,
                         [this](const TDatagram& d) { events << "refresh " + Ansi::toUnicode(d.senderName); });
        QObject::connect(&h, &TDatagramHandler::groupsReceived,
                         [this](const TDatagram& d) { events << "groups " + Ansi::toUnicode(d.payload); });
        QObject::connect(&h, &TDatagramHandler::dataReceived, [this](const TDatagram& d) {
            events << "data " + Ansi::toUnicode(d.senderName) + " " + Ansi::toUnicode(d.payload);
        });
    }
};

// A datagram as the endpoint hands it on, from another computer.
TDatagram fromPeer(const QByteArray& text, const QByteArray& source = "10.0.0.9") {
    // Parsed with no name buffer of the caller's; the source address only matters where a case
    // reads d.source.
    return TDatagram::parse(text, source);
}

// The whole text of a datagram the endpoint handed on (one recorded signal).
QByteArray bytesOf(const QList<QVariant>& signal) {
    // A QSignalSpy row holds the signal's arguments as QVariants; datagramReceived has one, the
    // TDatagram, whose whole text is returned.
    return signal.first().value<TDatagram>().bytes;
}

TInterfaceAddress iface(const char* address, int prefix) {
    // A prefix of -1 is accepted as well; broadcastAddresses treats it as /24, as the "unknown
    // prefix" row shows.
    return {TIpAddress::parse(address), prefix};
}

// A port that was free a moment ago.
quint16 freePort() {
    // Port 0 lets the system choose. The probe closes when it goes out of scope, so the port is
    // free again but not reserved for the caller.
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

// Catches what the endpoint puts on the wire (its destination port is pointed here).
// Loopback delivery is synchronous, so a datagram is waiting as soon as the send returns.
class TWire {
  public:
    // Binds any IPv4 address on a system-chosen port, exclusively, so no other socket on that port
    // shares its datagrams.
    TWire() { socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress); }
    quint16 port() const { return socket.localPort(); }
    // Returns at once with every datagram already waiting, in arrival order; an empty list after a
    // send means nothing went out.
    QList<QByteArray> take() {
        QList<QByteArray> out;
        while (socket.hasPendingDatagrams()) {
            // Sized to the waiting datagram so readDatagram takes it whole; a zero-length datagram
            // yields an empty entry.
            QByteArray buf(int(socket.pendingDatagramSize()), Qt::Uninitialized);
            socket.readDatagram(buf.data(), buf.size());
            out << buf;
        }
        return out;
    }
    QUdpSocket socket;
};

// Another computer on the loopback network: sends from 127.0.0.2.
class TPeer {
  public:
    explicit TPeer(const char* address = "127.0.0.2") {
        socket.bind(QHostAddress(QString::fromLatin1(address)), 0, QAbstractSocket::DontShareAddress);
    }
    void send(const QByteArray& wire, quint16 port) {
        // Sent to this computer's loopback address; the written byte count is not checked.
        socket.writeDatagram(wire, QHostAddress(QHostAddress::LocalHost), port);
    }
    QUdpSocket socket;
};

// The peer network as the main window wires it, on loopback. The local network is
// 127.0.0.1/8, so broadcasts go to 127.255.255.255 and never leave the computer;
// they are sent to the port of `wire`, where the test reads them.
struct TNetFixture {
    TFakeNetworkInfo net;
    TFakeMessageBoxes boxes;
    // Members are built in declaration order: net and boxes exist before the endpoint takes them,
    // and endpoint and targets exist before presence.
    TUdpEndpoint endpoint{net, boxes};
    // The own name given here and to presence below is also the sender that every sent text starts
    // with, and the list refuses to add it.
    TTargetList targets{"PC-TEST"};
    TDatagramHandler handler;
    TPresence presence{"PC-TEST", QStringLiteral("tester"), endpoint, targets, boxes};
    TWire wire;
    TPeer peer;
    // The port the endpoint listens on, separate from wire.port(), which is the destination its
    // sends go to.
    quint16 port = freePort();
    QByteArray lastSource; // the sender address of the latest datagram handed on

    TNetFixture() {
        // Cases that need other interfaces overwrite this list, before or after start.
        net.addresses = {iface("127.0.0.1", 8)};
        endpoint.setDestinationPort(wire.port());
        // Connected before the handler, so for each datagram lastSource is already set when the
        // handler and presence react, since Qt calls slots in connection order.
        QObject::connect(&endpoint, &TUdpEndpoint::datagramReceived,
                         [this](const TDatagram& d) { lastSource = d.source; });
        QObject::connect(&endpoint, &TUdpEndpoint::datagramReceived, &handler,
                         &TDatagramHandler::HandleDatagram);
        // Presence reacts to the handler's connect, disconnect and refresh signals, updating
        // targets and answering through the endpoint, as the presence cases check.
        presence.connectToHandler(handler);
    }
    bool start() {
        // configure alone leaves the endpoint closed (see opensOnDemand); open binds the
        // configured port and fails when it is taken.
        endpoint.configure(port);
        return endpoint.open();
    }
    // Sends as a peer and waits until the endpoint has handed the datagram on.
    bool deliver(const QByteArray& text) {
        // Made before the send, so a signal emitted at any point after it is counted.
        QSignalSpy received(&endpoint, &TUdpEndpoint::datagramReceived);
        peer.send(text, port);
        // Checking count first skips the wait when the signal has already come. Otherwise wait
        // runs the event loop for up to 5 seconds, and false means the datagram never got through.
        return received.count() > 0 || received.wait(5000);
    }
};

} // namespace

// Each private slot is one case; a slot ending in _data fills the rows for the case of the same
// name, which reads them with QFETCH.
class TestNet : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase();

    // Datagram text and dispatch
    void build_data();
    void build();
    void splitSenderName_data();
    void splitSenderName();
    void dispatch_data();
    void dispatch();
    void closingIgnoresDatagrams();
    void statusText_data();
    void statusText();
    void statusTextOfTheCurrentTime();
    void pendingEventsRunAfterGroupsAndData_data();
    void pendingEventsRunAfterGroupsAndData();

    // Addresses
    void unicastToIPv6Address();
    void broadcastAddresses_data();
    void broadcastAddresses();
    void localAddresses();

    // Endpoint on real sockets
    void sizeLimit_data();
    void sizeLimit();
    void secondBindFails();
    void wireEncoding_data();
    void wireEncoding();
    void broadcastReachesEachNetworkOnce();
    void textBeyondAsciiByUnicastAndBroadcast();
    void receivedDatagramNotesSender();
    void ownDatagramsAreDropped();
    void datagramsFromNetworkAndBroadcastAddressesAreDropped();
    void oversizedAndEmptyDatagramsAreDropped();
    void formDefaultsDropDatagramsUnseen();
    void opensOnDemand();
    void hostByName();
    void unresolvableHostFailsSilently();
    void onlyOneComputerIsSentTo_data();
    void onlyOneComputerIsSentTo();
    void receiveBufferIsEnlarged();
    void smallReceiveBufferNote_data();
    void smallReceiveBufferNote();
    void ipv6Binding();
    void reentrantHandlerSeesDatagramsInOrder();
    void modalLoopOfAHandlerSeesFurtherDatagrams();
    void burstsAreAllDelivered();
    void readerDrainsWhileGuiThreadIsBusy();
    void queueOverflowIsCountedAndLogged();
    void closeInsideHandler();

    // Target list
    void targetListShowsNamesVisibly();
    void targetOrder_data();
    void targetOrder();
    void targetRules();
    void targetLookup();
    void targetModel();
    void targetLogsRemoteAddress();
    void targetReplaceEntries_data();
    void targetReplaceEntries();

    // Presence
    void connectIsAnsweredWithOneRefresh();
    void refreshIsNotAnswered();
    void connectsOfOneWindowAreAnsweredTogether();
    void ownConnectAddsNothingButIsAnswered();
    void disconnectRemovesSender();
    void addressFixedOnFirstSight();
    void targetListIsBounded();
    void startUdp();
    void startUdpOnTakenPort();
    void anmelden();
    void loneliness();
    void lonelinessStopsForGroups();
    void networkWatchReportedChanges();
    void networkWatchLooksWithoutReports_data();
    void networkWatchLooksWithoutReports();
    void backOnTheNetworkAnnounces();
    void sessionLockAndUnlock_data();
    void sessionLockAndUnlock();
    void suspendAndResume();
    void sessionEnding();
    void userChange();
};

void TestNet::initTestCase() {
    // Set once for all cases, because status texts and the sort order of target lists are expected
    // in German form. statusTextOfTheCurrentTime puts this default back after switching it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// ---------------------------------------------------------------- datagram text

void TestNet::build_data() {
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QByteArray>("keyword");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("text");
    // Keywords carry their trailing colon, so a text is sender, colon, keyword and payload; with
    // an empty payload it ends in the keyword's colon.
    QTest::newRow("connect") << QByteArray("PC-04") << QByteArray(Datagram::kConnect) << QByteArray()
                             << QByteArray("PC-04:KVPALAVEROCONNECT:");
    QTest::newRow("disconnect") << QByteArray("PC-04") << QByteArray(Datagram::kDisconnect) << QByteArray()
                                << QByteArray("PC-04:KVPALAVERODISCONNECT:");
    QTest::newRow("refresh") << QByteArray("PC-04") << QByteArray(Datagram::kRefresh) << QByteArray()
                             << QByteArray("PC-04:KVPALAVEROREFRESH:");
    QTest::newRow("groups") << QByteArray("PC-04") << QByteArray(Datagram::kGroups) << QByteArray("[A]")
                            << QByteArray("PC-04:KVPALAVEROGROUPS:[A]");
    // The sender's bytes are copied as they are; build does no conversion of bytes beyond ASCII.
    QTest::newRow("data") << QByteArray("B\xfcro") << QByteArray(Datagram::kData) << QByteArray("hi")
                          << QByteArray("B\xfcro:KVPALAVERODATA:hi");
}

void TestNet::build() {
    QFETCH(QByteArray, sender);
    QFETCH(QByteArray, keyword);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, text);
    // The keyword goes in as const char*, the form the Datagram keyword constants have.
    QCOMPARE(Datagram::build(sender, keyword.constData(), payload), text);
}

void TestNet::splitSenderName_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("name") << QByteArray("PC-04:KVPALAVEROCONNECT:") << QByteArray("PC-04");
    // Only the first colon splits; later colons stay in the rest of the text.
    QTest::newRow("first colon") << QByteArray("a:b:c") << QByteArray("a");
    // A colon at the start gives an empty name, the same result as no colon or an empty text.
    QTest::newRow("leading colon") << QByteArray(":KVPALAVEROCONNECT:") << QByteArray();
    QTest::newRow("no colon") << QByteArray("PC-04") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // The explicit lengths keep the embedded NUL, so the name is the 3 bytes P, NUL, C.
    QTest::newRow("NUL in name") << QByteArray("P\0C:x", 5) << QByteArray("P\0C", 3);
}

void TestNet::splitSenderName() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, name);
    // SplitSenderName returns the name's length: 5 for "PC-04:...", 1 for "a:b:c" and 0 for the
    // empty-name rows.
    QCOMPARE(TDatagram::SplitSenderName(text), name.size());
    QCOMPARE(TDatagram::parse(text, "10.0.0.9").senderName, name);
    // Made in the buffer of an earlier name: a value still holding that name keeps it.
    QByteArray buffer;
    const TDatagram earlier = TDatagram::parse("OLD:x", "10.0.0.8", &buffer);
    // The buffer still holds OLD when this parse writes the new name into it; a shorter or empty
    // name must leave none of those bytes behind.
    const TDatagram d = TDatagram::parse(text, "10.0.0.9", &buffer);
    QCOMPARE(d.senderName, name);
    QCOMPARE(earlier.senderName, QByteArray("OLD"));
    // Whatever the split, bytes is the whole text and source is the address passed in.
    QCOMPARE(d.bytes, text);
    QCOMPARE(d.source, QByteArray("10.0.0.9"));
}

void TestNet::dispatch_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Events>("events");
    // The prefix "PC-04:KVPALAVERODATA:" is 21 bytes (6 for the sender and colon, 15 for the
    // keyword), so big is exactly kBufferSize bytes long, the row's 8192.
    const QByteArray big = "PC-04:KVPALAVERODATA:" + QByteArray(Datagram::kBufferSize - 21, 'x');
    QTest::newRow("connect") << QByteArray("PC-04:KVPALAVEROCONNECT:") << Events{"connect PC-04"};
    // A payload after connect is ignored, not refused: the result is still one connect.
    QTest::newRow("connect with payload")
        << QByteArray("PC-04:KVPALAVEROCONNECT:junk") << Events{"connect PC-04"};
    QTest::newRow("disconnect") << QByteArray("PC-04:KVPALAVERODISCONNECT:") << Events{"disconnect PC-04"};
    QTest::newRow("refresh") << QByteArray("PC-04:KVPALAVEROREFRESH:") << Events{"refresh PC-04"};
    QTest::newRow("groups") << QByteArray("PC-04:KVPALAVEROGROUPS:[A]") << Events{"groups [A]"};
    // Groups and data need a payload. Empty ones give no event, yet the status text still appears,
    // as dispatch checks.
    QTest::newRow("groups empty") << QByteArray("PC-04:KVPALAVEROGROUPS:") << Events{};
    QTest::newRow("data") << QByteArray("PC-04:KVPALAVERODATA:Hallo") << Events{"data PC-04 Hallo"};
    QTest::newRow("data empty") << QByteArray("PC-04:KVPALAVERODATA:") << Events{};
    // Only the keyword right after the sender counts; a keyword inside the payload stays plain
    // text.
    QTest::newRow("data holding a keyword")
        << QByteArray("PC-04:KVPALAVERODATA:KVPALAVEROCONNECT:") << Events{"data PC-04 KVPALAVEROCONNECT:"};
    QTest::newRow("data of 8192 bytes")
        << big << Events{"data PC-04 " + QString(Datagram::kBufferSize - 21, 'x')};
    // Each malformed text from here to the empty row gives no event: an empty sender, a lower-case
    // keyword, a keyword without its colon, an unknown keyword, a blank before the keyword, or no
    // keyword at all.
    QTest::newRow("empty sender") << QByteArray(":KVPALAVEROCONNECT:") << Events{};
    QTest::newRow("lower case keyword") << QByteArray("PC-04:kvpalaveroconnect:") << Events{};
    QTest::newRow("keyword without colon") << QByteArray("PC-04:KVPALAVEROCONNECT") << Events{};
    QTest::newRow("unknown keyword") << QByteArray("PC-04:KVPALAVEROPING:") << Events{};
    QTest::newRow("blank before keyword") << QByteArray("PC-04: KVPALAVEROCONNECT:") << Events{};
    QTest::newRow("no colon") << QByteArray("PC-04") << Events{};
    QTest::newRow("only a colon") << QByteArray(":") << Events{};
    QTest::newRow("name and colon") << QByteArray("PC-04:") << Events{};
    QTest::newRow("empty") << QByteArray() << Events{};
    // 3 + 15 + 3 = 21 bytes with the length given, so the NUL inside the payload survives and
    // reaches the event.
    QTest::newRow("NUL bytes in the text")
        << QByteArray("PC:KVPALAVERODATA:a\0b", 21) << Events{"data PC " + QString::fromLatin1("a\0b", 3)};
    // Sender names that would be read as another recipient when the user answers.
    for (const char* forged :
         {"*", "A,B,C", "<Vertrieb>", "10.75.0.3", "\"PC-04\"", "PC 04", "PC\t04", "PC\x7f", "PC>", "*PC"}) {
        for (const char* keyword : {"KVPALAVERODATA:Antwort", "KVPALAVEROCONNECT:", "KVPALAVEROREFRESH:",
                                    "KVPALAVERODISCONNECT:", "KVPALAVEROGROUPS:[A]"})
            QTest::addRow("forged sender %s %.12s", forged, keyword)
                << QByteArray(forged) + ':' + keyword << Events{};
    }
    // A NUL in the sender is refused, while a NUL in the payload (row above) is kept.
    QTest::newRow("NUL in the sender") << QByteArray("PC\0:KVPALAVERODATA:a", 20) << Events{};
    // Digits and dots with one letter pass. A name of digits alone does not, nor does a bare
    // dotted address among the forged names.
    QTest::newRow("digits, dots and a letter")
        << QByteArray("10.75.0.3a:KVPALAVEROREFRESH:") << Events{"refresh 10.75.0.3a"};
    QTest::newRow("digits only") << QByteArray("2024:KVPALAVEROREFRESH:") << Events{};
    // The colon is at index 5, so the sender is 5 bytes of non-ASCII and control bytes and no
    // keyword follows: nothing is dispatched.
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01\x80:\x9f\x00", 8) << Events{};
    // The sender byte is decoded with Ansi::toUnicode in the log, giving the row's QString.
    QTest::newRow("umlaut sender") << QByteArray("B\xfcro:KVPALAVEROREFRESH:") << Events{"refresh B\u00fcro"};
    // No computer's name is longer than 255 bytes.
    QTest::newRow("name of 255 bytes") << QByteArray(255, 'n') + ":KVPALAVEROREFRESH:"
                                       << Events{"refresh " + QString(255, 'n')};
    // One byte over the 255 limit refuses the whole datagram, and so does an 8000-byte name before
    // a data keyword.
    QTest::newRow("name of 256 bytes") << QByteArray(256, 'n') + ":KVPALAVEROREFRESH:" << Events{};
    QTest::newRow("name of 8 KB") << QByteArray(8000, 'n') + ":KVPALAVERODATA:x" << Events{};
}

void TestNet::dispatch() {
    QFETCH(QByteArray, text);
    QFETCH(Events, events);
    TDatagramHandler h;
    TDispatchLog log(h);
    // fromPeer gives the source 10.0.0.9. Dispatch itself is synchronous, so the log is complete
    // when HandleDatagram returns.
    h.HandleDatagram(fromPeer(text));
    QCOMPARE(log.events, events);
    QCOMPARE(log.status.size(), 1); // also for malformed datagrams
    // The count is the whole text's byte length, sender and keyword included. The time that
    // follows comes from the handler's clock and is not checked here.
    QVERIFY(log.status.first().startsWith(QString::number(text.size()) + " Bytes empfangen "));
}

void TestNet::closingIgnoresDatagrams() {
    TDatagramHandler h;
    TDispatchLog log(h);
    // Closing is set before any datagram arrives, so neither a status nor any event may appear for
    // either datagram.
    h.setClosing(true);
    QVERIFY(h.closing());
    h.HandleDatagram(fromPeer("PC-04:KVPALAVERODATA:Hallo"));
    h.HandleDatagram(fromPeer("PC-04:KVPALAVEROCONNECT:"));
    QVERIFY(log.status.isEmpty());
    QVERIFY(log.events.isEmpty());
}

void TestNet::statusText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("status");
    QTest::newRow("12 bytes") << QByteArray("PC-04:abcdef")
                              << QStringLiteral("12 Bytes empfangen 24.11.2014 09:15:02");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("0 Bytes empfangen 24.11.2014 09:15:02");
    QTest::newRow("8192 bytes") << QByteArray(8192, 'a')
                                << QStringLiteral("8192 Bytes empfangen 24.11.2014 09:15:02");
}

void TestNet::statusText() {
    QFETCH(QByteArray, text);
    QFETCH(QString, status);
    TDatagramHandler h;
    // A fixed clock makes the whole status text predictable.
    h.setClock([] { return QDateTime(QDate(2014, 11, 24), QTime(9, 15, 2)); });
    QSignalSpy spy(&h, &TDatagramHandler::statusText);
    h.HandleDatagram(fromPeer(text));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), status);
}

void TestNet::statusTextOfTheCurrentTime() {
    TDatagramHandler h;
    QSignalSpy spy(&h, &TDatagramHandler::statusText);
    // The handler reads the real clock here. A second may pass between before and after, so a text
    // from either moment is accepted.
    const QDateTime before = QDateTime::currentDateTime();
    h.HandleDatagram(fromPeer("PC-04:KVPALAVEROREFRESH:"));
    const QDateTime after = QDateTime::currentDateTime();
    const QString text = spy.takeFirst().first().toString();
    QVERIFY2(text == "24 Bytes empfangen " + Timestamp::text(before) ||
                 text == "24 Bytes empfangen " + Timestamp::text(after),
             qPrintable(text));
    // The German shape: two-digit day and month, a four-digit year, then a 24-hour time with
    // seconds.
    QVERIFY(QRegularExpression("^24 Bytes empfangen \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                .match(text)
                .hasMatch());

    // Another locale within the same second gives its own format at once.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    h.HandleDatagram(fromPeer("PC-04:KVPALAVEROREFRESH:"));
    // Restored right after the call, before any assertion can stop the case, so later cases still
    // see German.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString english = spy.takeFirst().first().toString();
    // US English dates use slashes, which the German format never contains.
    QVERIFY2(english.contains('/'), qPrintable(english));
}

void TestNet::pendingEventsRunAfterGroupsAndData_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ran");
    QTest::newRow("data") << QByteArray("PC-04:KVPALAVERODATA:x") << true;
    QTest::newRow("groups") << QByteArray("PC-04:KVPALAVEROGROUPS:x") << true;
    QTest::newRow("data empty") << QByteArray("PC-04:KVPALAVERODATA:") << false;
    QTest::newRow("connect") << QByteArray("PC-04:KVPALAVEROCONNECT:") << false;
    QTest::newRow("refresh") << QByteArray("PC-04:KVPALAVEROREFRESH:") << false;
}

void TestNet::pendingEventsRunAfterGroupsAndData() {
    QFETCH(QByteArray, text);
    QFETCH(bool, ran);
    TDatagramHandler h;
    bool queuedRan = false;
    // A queued call waits in h's event queue; it runs during HandleDatagram only if the handler
    // lets pending events run there.
    QMetaObject::invokeMethod(
        &h, [&] { queuedRan = true; }, Qt::QueuedConnection);
    h.HandleDatagram(fromPeer(text));
    // Only non-empty data and groups let pending events run; connect, refresh and an empty data
    // payload return without doing so.
    QCOMPARE(queuedRan, ran);
    // Runs the queued lambda now if it is still waiting, so it never fires later against this
    // case's finished stack frame and its dead queuedRan.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- addresses

void TestNet::broadcastAddresses_data() {
    QTest::addColumn<QList<TInterfaceAddress>>("local");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one /24 network, two addresses")
        << QList{iface("192.168.1.17", 24), iface("192.168.1.30", 24)} << QStringList{"192.168.1.255"};
    QTest::newRow("two networks, sorted") << QList{iface("192.168.1.17", 24), iface("10.0.0.5", 24)}
                                          << QStringList{"10.0.0.255", "192.168.1.255"};
    QTest::newRow("/16") << QList{iface("172.16.3.4", 16)} << QStringList{"172.16.255.255"};
    QTest::newRow("/30") << QList{iface("10.1.1.5", 30)} << QStringList{"10.1.1.7"};
    QTest::newRow("/31 has no directed broadcast")
        << QList{iface("10.1.1.4", 31)} << QStringList{"255.255.255.255"};
    QTest::newRow("/32 has no directed broadcast")
        << QList{iface("10.1.1.4", 32)} << QStringList{"255.255.255.255"};
    // Alongside another network, the limited broadcast is still added for the /31, and it sorts
    // last as text.
    QTest::newRow("/31 and /24") << QList{iface("10.1.1.4", 31), iface("192.168.1.17", 24)}
                                 << QStringList{"192.168.1.255", "255.255.255.255"};
    QTest::newRow("two cards, same network")
        << QList{iface("192.168.1.17", 24), iface("192.168.1.18", 24), iface("10.0.0.1", 8)}
        << QStringList{"10.255.255.255", "192.168.1.255"};
    QTest::newRow("/23 differs from /24") << QList{iface("192.168.0.17", 23)} << QStringList{"192.168.1.255"};
    QTest::newRow("unknown prefix counts as /24")
        << QList{iface("192.168.7.9", -1)} << QStringList{"192.168.7.255"};
    // With no address at all there is still one destination, the limited broadcast.
    QTest::newRow("no address") << QList<TInterfaceAddress>{} << QStringList{"255.255.255.255"};
}

void TestNet::broadcastAddresses() {
    QFETCH(QList<TInterfaceAddress>, local);
    QFETCH(QStringList, expected);
    QCOMPARE(TUdpEndpoint::broadcastAddresses(local), expected);
}

void TestNet::localAddresses() {
    // Duplicates are removed and first-seen order is kept; unlike broadcast addresses, these are
    // not sorted.
    QCOMPARE(TUdpEndpoint::localAddresses(
                 {iface("192.168.1.17", 24), iface("10.0.0.5", 8), iface("192.168.1.17", 24)}),
             (QStringList{"192.168.1.17", "10.0.0.5"}));
    QCOMPARE(TUdpEndpoint::localAddresses({}), QStringList{});
}

// ---------------------------------------------------------------- endpoint

void TestNet::sizeLimit_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    // The text is "PC-TEST:KVPALAVERODATA:" (23 bytes) plus padding, so size is the whole
    // datagram: 8092 bytes pass and 8093 are refused, for unicast and broadcast alike.
    QTest::newRow("unicast 8092") << QByteArray("127.0.0.1") << 8092 << true;
    QTest::newRow("unicast 8093") << QByteArray("127.0.0.1") << 8093 << false;
    QTest::newRow("broadcast 8092") << QByteArray("*") << 8092 << true;
    QTest::newRow("broadcast 8093") << QByteArray("*") << 8093 << false;
    QTest::newRow("unicast 20000") << QByteArray("127.0.0.1") << 20000 << false;
}

void TestNet::sizeLimit() {
    QFETCH(QByteArray, host);
    QFETCH(int, size);
    QFETCH(bool, sent);
    TNetFixture f;
    QVERIFY(f.start());
    const QByteArray text = "PC-TEST:KVPALAVERODATA:" + QByteArray(size - 23, 'm');
    QCOMPARE(f.endpoint.SendDatagram(host, text), sent);
    const QList<QByteArray> wire = f.wire.take();
    if (sent) {
        QCOMPARE(wire, QList<QByteArray>{text});
        // A send that goes through shows no message box.
        QVERIFY(f.boxes.boxes.isEmpty());
    } else {
        QVERIFY(wire.isEmpty());
        // A refused send puts nothing on the wire and asks the user, once, to shorten the text.
        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral("Text der Nachricht ist zu lang, bitte kürzen!")});
    }
}

void TestNet::secondBindFails() {
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.endpoint.isOpen());
    // port() reports the port given to configure.
    QCOMPARE(f.endpoint.port(), f.port);

    TFakeNetworkInfo net;
    TFakeMessageBoxes boxes;
    TUdpEndpoint second(net, boxes);
    second.configure(f.port);
    // A second endpoint on a port already held cannot open and stays closed.
    QVERIFY(!second.open());
    QVERIFY(!second.isOpen());

    // Not even a socket that asks for address reuse (Qt's default on Linux) can share it.
    QUdpSocket other;
    // A plain bind in Qt's default mode and a bind asking to share both fail, so the endpoint
    // holds the port exclusively.
    QVERIFY(!other.bind(QHostAddress::AnyIPv4, f.port));
    QUdpSocket shared;
    QVERIFY(!shared.bind(QHostAddress::AnyIPv4, f.port,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));

    f.endpoint.close();
    QVERIFY(!f.endpoint.isOpen());
    // QTRY_VERIFY retries, since the system may free the port a moment after close.
    QTRY_VERIFY(second.open()); // the port is free again
}

void TestNet::wireEncoding_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("wire");
    // The literal is split wherever a hex escape is followed by a hex digit (e, 5, a), which would
    // otherwise be read as part of the escape.
    const QByteArray text("PC-TEST:KVPALAVERODATA:Gr\xfc\xdf"
                          "e \x80"
                          "5 \xe4\xf6\xfc");
    // Bytes beyond ASCII go out unchanged, by unicast or broadcast, with no conversion on the way.
    QTest::newRow("unicast: unchanged") << QByteArray("127.0.0.1") << text << text;
    QTest::newRow("broadcast: unchanged") << QByteArray("*") << text << text;
    QTest::newRow("umlaut in name, broadcast") << QByteArray("*") << QByteArray("B\xfcro:KVPALAVEROCONNECT:")
                                               << QByteArray("B\xfcro:KVPALAVEROCONNECT:");
    QTest::newRow("quotes and dash, broadcast") << QByteArray("*") << QByteArray("PC-04:KVPALAVERODATA:\x84" "a\x93 \x96 b")
                                                << QByteArray("PC-04:KVPALAVERODATA:\x84" "a\x93 \x96 b");
}

void TestNet::wireEncoding() {
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, wire);
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.endpoint.SendDatagram(host, text));
    QCOMPARE(f.wire.take(), QList<QByteArray>{wire});
}

void TestNet::broadcastReachesEachNetworkOnce() {
    TNetFixture f;
    // Two addresses of one network: one datagram. A second network (127.1.0.0/16,
    // whose broadcast address is an ordinary loopback address) adds one more.
    f.net.addresses = {iface("127.0.0.1", 8), iface("127.0.0.9", 8)};
    QVERIFY(f.start());
    QVERIFY(f.endpoint.SendDatagram("*", "PC-TEST:KVPALAVEROCONNECT:"));
    QCOMPARE(f.wire.take().size(), 1);
    // The /16 adds 127.1.255.255. Its place first in the list does not matter, and the two /8
    // addresses still count once.
    f.net.addresses = {iface("127.1.0.1", 16), iface("127.0.0.1", 8), iface("127.0.0.9", 8)};
    QVERIFY(f.endpoint.SendDatagram("*", "PC-TEST:KVPALAVEROCONNECT:"));
    QCOMPARE(f.wire.take().size(), 2);
}

void TestNet::textBeyondAsciiByUnicastAndBroadcast() {
    // The endpoint hears its own datagrams here: its "local" address is another one.
    TNetFixture f;
    f.net.addresses = {iface("127.0.0.5", 8)};
    // Destination port 0 sends to the endpoint's own port, which ownDatagramsAreDropped relies on
    // too.
    f.endpoint.setDestinationPort(0);
    QVERIFY(f.start());
    TDispatchLog log(f.handler);
    const QByteArray text("PC-04:KVPALAVERODATA:Gr\xfc\xdf"
                          "e 5 \x80");
    QVERIFY(f.endpoint.SendDatagram("127.0.0.1", text));
    // QTRY is needed because the datagram passes through the socket and the event loop before the
    // handler sees it; the log shows it decoded.
    QTRY_COMPARE(log.events, Events{"data PC-04 Grüße 5 €"});
    QCOMPARE(f.lastSource, QByteArray("127.0.0.1"));
    QVERIFY(f.endpoint.SendDatagram("*", text));
    QTRY_COMPARE(log.events, (Events{"data PC-04 Grüße 5 €", "data PC-04 Grüße 5 €"}));
}

void TestNet::receivedDatagramNotesSender() {
    TNetFixture f;
    QVERIFY(f.start());
    QSignalSpy spy(&f.endpoint, &TUdpEndpoint::datagramReceived);
    f.peer.send(QByteArray("PC-04:KVPALAVERODATA:\xe4\x80\x81\x96"), f.port);
    QTRY_COMPARE(spy.count(), 1);
    // Windows-1252 on the wire as inside: every byte is handed on as it came.
    QCOMPARE(bytesOf(spy.first()), QByteArray("PC-04:KVPALAVERODATA:\xe4\x80\x81\x96"));
    // The sender address is noted as dotted text: the peer's bound 127.0.0.2.
    QCOMPARE(f.lastSource, QByteArray("127.0.0.2"));
}

void TestNet::ownDatagramsAreDropped() {
    TNetFixture f;
    f.endpoint.setDestinationPort(0); // broadcasts come back to the endpoint itself
    QVERIFY(f.start());
    // A peer's datagram still gets through, which shows that only the endpoint's own datagrams are
    // dropped.
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));
    QCOMPARE(f.lastSource, QByteArray("127.0.0.2"));

    QSignalSpy spy(&f.endpoint, &TUdpEndpoint::datagramReceived);
    QVERIFY(f.endpoint.SendDatagram("*", "PC-TEST:KVPALAVEROCONNECT:"));
    QVERIFY(f.endpoint.SendDatagram("127.0.0.1", "PC-TEST:KVPALAVERODATA:x"));
    f.peer.send("PC-05:KVPALAVEROREFRESH:", f.port); // arrives after both
    // The peer's datagram is sent after both, so once it is counted the two earlier ones have
    // already been taken and dropped.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(bytesOf(spy.first()), QByteArray("PC-05:KVPALAVEROREFRESH:"));
    // The own name never entered the list; only the two peers did.
    QCOMPARE(f.targets.texts(), (QList<QByteArray>{"PC-04", "PC-05"}));
}

// No computer sends from the network or the broadcast address of a local
// network (here 127.0.0.4/30); datagrams from there are forged and dropped.
void TestNet::datagramsFromNetworkAndBroadcastAddressesAreDropped() {
    TNetFixture f;
    f.net.addresses = {iface("127.0.0.5", 30)};
    QVERIFY(f.start());
    QSignalSpy spy(&f.endpoint, &TUdpEndpoint::datagramReceived);
    for (const char* source : {"127.0.0.4", "127.0.0.7", "127.0.0.6"}) {
        // A fresh socket per source address. Each is destroyed at the end of its iteration, but
        // its datagram has already been sent.
        QUdpSocket peer;
        QVERIFY(peer.bind(QHostAddress(QLatin1String(source)), 0));
        peer.writeDatagram(QByteArray("PC-") + source + ":KVPALAVEROREFRESH:", QHostAddress::LocalHost,
                           f.port);
    }
    QTRY_COMPARE(spy.count(), 1);
    // Only the host's datagram arrives. Its name passes the sender rules because it holds letters
    // besides digits and dots.
    QCOMPARE(bytesOf(spy.first()), QByteArray("PC-127.0.0.6:KVPALAVEROREFRESH:"));
    QCOMPARE(f.lastSource, QByteArray("127.0.0.6"));
    QCOMPARE(f.targets.texts(), QList<QByteArray>{"PC-127.0.0.6"});
}

void TestNet::oversizedAndEmptyDatagramsAreDropped() {
    TNetFixture f;
    QVERIFY(f.start());
    QSignalSpy spy(&f.endpoint, &TUdpEndpoint::datagramReceived);
    // The empty and the 8193-byte datagrams are sent first, so a single count for the 8192-byte
    // one proves both were dropped.
    f.peer.send(QByteArray(), f.port);
    f.peer.send("PC-04:KVPALAVERODATA:" + QByteArray(8193 - 21, 'y'), f.port);
    const QByteArray largest = "PC-04:KVPALAVERODATA:" + QByteArray(8192 - 21, 'z');
    f.peer.send(largest, f.port);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(bytesOf(spy.first()), largest);
}

void TestNet::formDefaultsDropDatagramsUnseen() {
    TFakeNetworkInfo net;
    TFakeMessageBoxes boxes;
    TUdpEndpoint endpoint(net, boxes);
    // Without configure, the endpoint reports port 3030 and counts as not configured.
    QCOMPARE(endpoint.port(), quint16(3030));
    QVERIFY(!endpoint.isConfigured());
    // Opening binds the default port. Another program may already hold it, and then the case is
    // skipped.
    if (!endpoint.open())
        QSKIP("port 3030 is in use on this computer");
    QSignalSpy spy(&endpoint, &TUdpEndpoint::datagramReceived);
    TPeer peer;
    peer.send("PC-04:KVPALAVEROREFRESH:", 3030);
    // Open but not configured, the endpoint takes datagrams without handing them on. The 100 ms
    // wait gives one time to arrive if it were handed on.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);
    // configure on the already bound port takes effect without a new open: the next datagram is
    // handed on.
    endpoint.configure(3030);
    peer.send("PC-05:KVPALAVEROREFRESH:", 3030);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(bytesOf(spy.first()), QByteArray("PC-05:KVPALAVEROREFRESH:"));
}

void TestNet::opensOnDemand() {
    TNetFixture f;
    f.endpoint.configure(f.port);
    QVERIFY(!f.endpoint.isOpen());
    // The first send opens the configured port and then sends.
    QVERIFY(f.endpoint.SendDatagram("127.0.0.1", "PC-TEST:KVPALAVERODATA:a"));
    QVERIFY(f.endpoint.isOpen());
    QCOMPARE(f.wire.take().size(), 1);
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:")); // and it listens on the configured port

    // When the port is taken, the send fails without a message.
    f.endpoint.close();
    // The endpoint is closed and another socket holds its port, so the next send must open and
    // cannot.
    QUdpSocket blocker;
    QVERIFY(blocker.bind(QHostAddress::AnyIPv4, f.port, QAbstractSocket::DontShareAddress));
    QVERIFY(!f.endpoint.SendDatagram("*", "PC-TEST:KVPALAVEROCONNECT:"));
    QVERIFY(!f.endpoint.isOpen());
    QVERIFY(f.boxes.boxes.isEmpty());
    QVERIFY(f.wire.take().isEmpty());
}

void TestNet::hostByName() {
    TNetFixture f;
    QVERIFY(f.start());
    // A host name is resolved to an address before sending.
    QVERIFY(f.endpoint.SendDatagram("localhost", "PC-TEST:KVPALAVERODATA:by name"));
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVERODATA:by name"});
}

void TestNet::unresolvableHostFailsSilently() {
    TNetFixture f;
    QVERIFY(f.start());
    // An unknown name and an empty host both return false without a message box and send nothing.
    QVERIFY(!f.endpoint.SendDatagram("no-such-computer.invalid", "PC-TEST:KVPALAVERODATA:x"));
    QVERIFY(!f.endpoint.SendDatagram("", "PC-TEST:KVPALAVERODATA:x"));
    QVERIFY(f.boxes.boxes.isEmpty());
    QVERIFY(f.wire.take().isEmpty());
}

void TestNet::onlyOneComputerIsSentTo_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QString>("refused"); // the address named, empty when it is sent to
    QTest::newRow("this computer") << QByteArray("127.0.0.1") << QString();
    QTest::newRow("a computer of the local network") << QByteArray("127.0.0.6") << QString();
    QTest::newRow("by name") << QByteArray("localhost") << QString();
    QTest::newRow("limited broadcast") << QByteArray("255.255.255.255") << QStringLiteral("255.255.255.255");
    QTest::newRow("hexadecimal") << QByteArray("0xffffffff") << QStringLiteral("255.255.255.255");
    QTest::newRow("one number") << QByteArray("4294967295") << QStringLiteral("255.255.255.255");
    QTest::newRow("unspecified") << QByteArray("0.0.0.0") << QStringLiteral("0.0.0.0");
    QTest::newRow("multicast") << QByteArray("224.0.0.1") << QStringLiteral("224.0.0.1");
    QTest::newRow("reserved") << QByteArray("240.0.0.1") << QStringLiteral("240.0.0.1");
    QTest::newRow("broadcast of the local network") << QByteArray("127.0.0.7") << QStringLiteral("127.0.0.7");
    QTest::newRow("its hexadecimal form") << QByteArray("0x7f000007") << QStringLiteral("127.0.0.7");
    QTest::newRow("network of the local network") << QByteArray("127.0.0.4") << QStringLiteral("127.0.0.4");
}

// A reply goes to one computer or nowhere: a name that resolves to a broadcast,
// network, unspecified or multicast address is refused, and says why.
void TestNet::onlyOneComputerIsSentTo() {
    QFETCH(QByteArray, host);
    QFETCH(QString, refused);
    TNetFixture f;
    f.net.addresses = {iface("127.0.0.5", 30)};
    QVERIFY(f.start());
    const QByteArray text = "PC-TEST:KVPALAVERODATA:Antwort";
    // A refused host gives false and leaves its reason in lastSendRefusal.
    QCOMPARE(f.endpoint.SendDatagram(host, text), refused.isEmpty());
    if (refused.isEmpty()) {
        QCOMPARE(f.wire.take(), QList<QByteArray>{text});
        // A send that goes through leaves lastSendRefusal empty.
        QVERIFY(f.endpoint.lastSendRefusal().isEmpty());
    } else {
        QCOMPARE(f.endpoint.lastSendRefusal(), refused + QStringLiteral(" ist keine Adresse eines einzelnen Computers"));
        QVERIFY(f.wire.take().isEmpty());
    }
    // A refusal is reported through lastSendRefusal only, never through a message box.
    QVERIFY(f.boxes.boxes.isEmpty());
}

void TestNet::receiveBufferIsEnlarged() {
    TNetFixture f;
    // The size is 0 while no socket is open.
    QCOMPARE(f.endpoint.receiveBufferSize(), 0);
    QVERIFY(f.start());
    QUdpSocket plain;
    QVERIFY(plain.bind(QHostAddress::AnyIPv4, 0));
    // The baseline: the size a socket gets on this system without asking for more.
    const int plainSize = plain.socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    QVERIFY2(f.endpoint.receiveBufferSize() > plainSize,
             qPrintable(QStringLiteral("%1 <= %2").arg(f.endpoint.receiveBufferSize()).arg(plainSize)));
}

void TestNet::smallReceiveBufferNote_data() {
    QTest::addColumn<int>("granted");
    QTest::addColumn<bool>("noted");
    // 212992 bytes is 208 KiB. Amounts granted under the 4 MiB asked for are noted; 4 MiB or more,
    // and 0 (size unknown), are not.
    QTest::newRow("a normal user's stock limit") << 212992 << true;
    QTest::newRow("1 MiB") << 1024 * 1024 << true;
    QTest::newRow("all that was asked") << 4 * 1024 * 1024 << false;
    QTest::newRow("more") << 8 * 1024 * 1024 << false;
    QTest::newRow("unknown") << 0 << false;
}

// Granted less than it asked for, the endpoint says how much, and how to raise it.
void TestNet::smallReceiveBufferNote() {
    QFETCH(int, granted);
    QFETCH(bool, noted);
    // 4 * 1024 * 1024 = 4194304 bytes, which is the 4096 KiB and the rmem_max value the note must
    // name.
    const QString note = TUdpEndpoint::smallReceiveBufferNote(granted, 4 * 1024 * 1024);
    QCOMPARE(!note.isEmpty(), noted);
    if (noted) {
        QVERIFY2(note.contains(QStringLiteral("%1 KiB of the 4096 KiB").arg(granted / 1024)), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("sysctl -w net.core.rmem_max=4194304")), qPrintable(note));
    }
}

void TestNet::ipv6Binding() {
    QUdpSocket probe;
    // Without an IPv6 loopback there is nothing to send from.
    if (!probe.bind(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 on this computer");
    TNetFixture f;
    QVERIFY(f.start());
    QSignalSpy spy(&f.endpoint, &TUdpEndpoint::datagramReceived);
    // Sent over IPv6 to the endpoint's port, so the endpoint must listen on IPv6 as well.
    probe.writeDatagram("PC-06:KVPALAVEROREFRESH:", QHostAddress::LocalHostIPv6, f.port);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(f.lastSource, QByteArray("::1"));
    // The listed address is the IPv6 text as it was noted.
    QCOMPARE(f.targets.find("PC-06", Qt::CaseSensitive)->FIPAddress, QByteArray("::1"));
}

void TestNet::reentrantHandlerSeesDatagramsInOrder() {
    TNetFixture f;
    QVERIFY(f.start());
    QList<QByteArray> seen;
    int depth = 0;
    int deepest = 0;
    constexpr int kCount = 40;
    // The handler lets events run three times, for up to 5 ms each; depth counts how many calls
    // are active at once.
    QObject::connect(&f.endpoint, &TUdpEndpoint::datagramReceived, [&](const TDatagram& d) {
        const QByteArray& text = d.bytes;
        ++depth;
        deepest = std::max(deepest, depth);
        seen << text;
        // Only the first call sends, so the 39 later datagrams arrive while it is still running.
        if (seen.size() == 1) {
            // The rest arrive while this handler lets pending events run.
            for (int i = 1; i < kCount; ++i)
                f.peer.send("PC-04:KVPALAVERODATA:" + QByteArray::number(i), f.port);
        }
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        --depth;
    });
    f.peer.send("PC-04:KVPALAVERODATA:0", f.port);
    QTRY_COMPARE(seen.size(), kCount);
    // Never more than one call is active: the endpoint does not hand on a datagram from inside a
    // handler's processEvents. It waits until the handler returns, and order is kept.
    QCOMPARE(deepest, 1);
    for (int i = 0; i < kCount; ++i)
        QCOMPARE(seen.at(i), "PC-04:KVPALAVERODATA:" + QByteArray::number(i));
}

void TestNet::modalLoopOfAHandlerSeesFurtherDatagrams() {
    // A handler opens a message box (a modal loop of its own) and waits for the
    // user: the datagrams that arrive meanwhile are handed on inside that loop,
    // in arrival order, and the box's handler finishes last.
    TNetFixture f;
    QVERIFY(f.start());
    QList<QByteArray> seen;
    // box plays the message box's own event loop; giveUp quits it after 5 seconds so a failing
    // case does not hang.
    QEventLoop box;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &box, &QEventLoop::quit);
    constexpr int kCount = 5;
    QObject::connect(&f.endpoint, &TUdpEndpoint::datagramReceived, [&](const TDatagram& d) {
        const QByteArray& text = d.bytes;
        seen << text;
        if (seen.size() == 1) {
            for (int i = 1; i < kCount; ++i)
                f.peer.send("PC-04:KVPALAVERODATA:" + QByteArray::number(i), f.port);
            giveUp.start(5000);
            // Unlike processEvents in reentrantHandlerSeesDatagramsInOrder, a nested exec lets the
            // endpoint hand on the next datagrams before this call has returned.
            box.exec();
            seen << "box closed";
        } else if (seen.size() == kCount) {
            // The last of the five ends the loop, so the first call resumes and adds "box closed"
            // last.
            box.quit(); // the user closes the box once all have been seen
        }
    });
    f.peer.send("PC-04:KVPALAVERODATA:0", f.port);
    QTRY_VERIFY(seen.contains("box closed"));
    QList<QByteArray> expected;
    for (int i = 0; i < kCount; ++i)
        expected << "PC-04:KVPALAVERODATA:" + QByteArray::number(i);
    expected << "box closed";
    QCOMPARE(seen, expected);
}

void TestNet::burstsAreAllDelivered() {
    // Presence answers of a large network arrive at once; none may be lost, and
    // each later burst must be announced again by the socket.
    TNetFixture f;
    QVERIFY(f.start());
    constexpr int kBurst = 500;
    for (int burst = 1; burst <= 3; ++burst) {
        // Names run from 1000 to 1499, 2000 to 2499 and 3000 to 3499, so all 1500 are distinct and
        // each burst adds 500 rows.
        for (int i = 0; i < kBurst; ++i)
            f.peer.send("PC-" + QByteArray::number(burst * 1000 + i) + ":KVPALAVEROREFRESH:", f.port);
        QTRY_COMPARE(f.targets.count(), burst * kBurst);
    }
    // Sorted as text, "PC-1000" is the first of all 1500.
    QCOMPARE(f.targets.textAt(0), QByteArray("PC-1000"));
    // Refreshes are never answered, so nothing went out.
    QVERIFY(f.wire.take().isEmpty());
}

namespace {
// Waits without running this thread's events until the endpoint's reader has
// taken `count` datagrams off the socket (queued or dropped as overflow).
bool waitUntilTaken(const TUdpEndpoint& endpoint, qsizetype count) {
    // Sleeps instead of running events, so the GUI thread hands nothing on while the reader takes
    // datagrams off the socket; gives up after 5 seconds.
    QElapsedTimer waited;
    waited.start();
    // Every datagram taken off the socket is either queued or dropped, so the sum counts them all.
    // dropped() is unsigned, hence the cast.
    while (endpoint.queue().size() + qsizetype(endpoint.queue().dropped()) < count) {
        if (waited.elapsed() > 5000)
            return false;
        QThread::msleep(1);
    }
    return true;
}
} // namespace

void TestNet::readerDrainsWhileGuiThreadIsBusy() {
    // The GUI thread handles nothing while a large network answers: the reader
    // takes every datagram off the socket, far more than the kernel would hold
    // for a normal user, and the GUI thread hands them on later in order.
    TNetFixture f;
    QVERIFY(f.start());
    QList<QByteArray> seen;
    QObject::connect(&f.endpoint, &TUdpEndpoint::datagramReceived, [&](const TDatagram& d) { seen << d.bytes; });
    constexpr int kCount = 6000;
    constexpr int kChunk = 100; // fits the smallest kernel buffer
    for (int i = 0; i < kCount; ++i) {
        f.peer.send("PC-" + QByteArray::number(i) + ":KVPALAVEROREFRESH:", f.port);
        // After each chunk of 100, waits until the reader has taken every datagram sent so far, so
        // the socket never holds more than one chunk.
        if (i % kChunk == kChunk - 1)
            QVERIFY(waitUntilTaken(f.endpoint, i + 1));
    }
    // The GUI thread has run no events yet, so nothing was handed on, although all 6000 are
    // queued.
    QCOMPARE(seen.size(), 0);
    QCOMPARE(f.endpoint.queue().size(), kCount);
    // QTRY runs the event loop, which hands the queue on.
    QTRY_COMPARE(seen.size(), kCount);
    // Every 997th entry is checked for arrival order, from index 0 to 5982.
    for (int i = 0; i < kCount; i += 997)
        QCOMPARE(seen.at(i), "PC-" + QByteArray::number(i) + ":KVPALAVEROREFRESH:");
    // Each name is new, so every refresh added a row.
    QCOMPARE(f.targets.count(), kCount);
    QCOMPARE(f.endpoint.queue().dropped(), 0u);
}

void TestNet::queueOverflowIsCountedAndLogged() {
    // One computer sends more than its share of the queue while the GUI
    // thread is busy: its newest datagrams are dropped, counted and logged;
    // another computer's connect still finds room and is answered in its turn.
    TNetFixture f;
    QVERIFY(f.start());
    const qsizetype each = 8000;
    // The number of 8000-byte datagrams that fit one sender's lane: the lane limit minus the
    // lane's own overhead, divided by each datagram's size plus its per-datagram overhead.
    const int fits = int((f.endpoint.queue().laneLimit() - TDatagramQueue::kLaneOverhead) /
                         (each + TDatagramQueue::kOverhead));
    // 50 more than fit, so exactly 50 must be dropped.
    const int sent = fits + 50;
    for (int i = 0; i < sent; ++i) {
        // The padding letter changes with i, giving each datagram its own content.
        f.peer.send("PC-04:KVPALAVERODATA:" + QByteArray(each - 21, char('a' + i % 26)), f.port);
        // Waits every 20 sends and after the last one, so the socket buffer never overflows and
        // the only losses are the queue's own.
        if (i % 20 == 19 || i == sent - 1)
            QVERIFY(waitUntilTaken(f.endpoint, i + 1));
    }
    QCOMPARE(f.endpoint.queue().size(), fits);
    QCOMPARE(f.endpoint.queue().dropped(), quint64(sent - fits));
    // Another source address has a lane of its own, so its connect is queued although the first
    // sender's lane is full.
    TPeer other("127.0.0.3");
    other.send("PC-06:KVPALAVEROCONNECT:", f.port);
    QVERIFY(waitUntilTaken(f.endpoint, sent + 1));
    QCOMPARE(f.endpoint.queue().size(), fits + 1);

    int handled = 0;
    QList<QByteArray> kinds;
    QObject::connect(&f.endpoint, &TUdpEndpoint::datagramReceived, [&](const TDatagram& d) {
        const QByteArray& text = d.bytes;
        ++handled;
        if (kinds.size() < 3)
            kinds << text.left(text.indexOf(':', 6));
    });
    // Registered before the event loop runs, since the warning comes while the queue is handed on.
    // Both counts are the 50 dropped, as nothing was dropped earlier.
    QTest::ignoreMessage(QtWarningMsg, QStringLiteral("receive queue full (32 MiB, 8 MiB for one sender): %1 datagrams dropped, %1 in all")
                                           .arg(sent - fits).toUtf8().constData());
    QTRY_COMPARE(handled, fits + 1);
    // The connect waited for one datagram of the flood, not for all of it.
    QCOMPARE(kinds, (QList<QByteArray>{"PC-04:KVPALAVERODATA", "PC-06:KVPALAVEROCONNECT", "PC-04:KVPALAVERODATA"}));
    QVERIFY(f.targets.find("PC-06", Qt::CaseSensitive));
    // The connect is answered with one refresh; the data datagrams get no answer.
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROREFRESH:"});
    // The queue takes datagrams again once there is room.
    QVERIFY(f.deliver("PC-05:KVPALAVEROREFRESH:"));
    // Data adds no computer, so the list holds PC-06 and PC-05.
    QCOMPARE(f.targets.count(), 2);
}

void TestNet::closeInsideHandler() {
    TNetFixture f;
    QVERIFY(f.start());
    int handled = 0;
    // The fixture's handler was connected first, so it still sees the first datagram before this
    // lambda closes the endpoint.
    QObject::connect(&f.endpoint, &TUdpEndpoint::datagramReceived, [&] {
        ++handled;
        f.endpoint.close();
    });
    f.peer.send("PC-04:KVPALAVERODATA:1", f.port);
    f.peer.send("PC-04:KVPALAVERODATA:2", f.port);
    // Only the first datagram is handed on; the second, already sent, is not handed on even after
    // 50 ms more.
    QTRY_COMPARE(handled, 1);
    QTest::qWait(50);
    QCOMPARE(handled, 1);
    QVERIFY(!f.endpoint.isOpen());
    // The endpoint opens again on the same configured port and delivers.
    QVERIFY(f.endpoint.open());
    QVERIFY(f.deliver("PC-04:KVPALAVERODATA:3"));
}

// ---------------------------------------------------------------- target list

void TestNet::targetListShowsNamesVisibly() {
    // Two peers whose names differ by a no-break space look different in the
    // list; the recipient box takes each name as it is.
    TTargetList list("PC-TEST");
    list.AddRemoteComputer("PC-04", "10.0.0.4");
    // The second name ends in a no-break space; both are listed because they are different texts.
    list.AddRemoteComputer("PC-04\xa0", "10.0.0.5");
    QCOMPARE(list.count(), 2);
    QStringList shown, taken;
    for (int row = 0; row < list.count(); ++row) {
        shown << list.data(list.index(row), Qt::DisplayRole).toString();
        taken << list.data(list.index(row), Qt::EditRole).toString();
    }
    QCOMPARE(shown, (QStringList{QStringLiteral("PC-04"), QStringLiteral("PC-04\\u00A0")}));
    QCOMPARE(taken, (QStringList{QStringLiteral("PC-04"), QStringLiteral("PC-04\u00a0")}));
}

void TestNet::targetOrder_data() {
    QTest::addColumn<QList<QByteArray>>("added");
    QTest::addColumn<QList<QByteArray>>("order");
    QTest::newRow("case ignored") << QList<QByteArray>{"beta", "Alpha", "Charlie", "<Gruppe>"}
                                  << QList<QByteArray>{"<Gruppe>", "Alpha", "beta", "Charlie"};
    QTest::newRow("differing in case only")
        << QList<QByteArray>{"PC-04", "pc-04", "PC-03"} << QList<QByteArray>{"PC-03", "PC-04", "pc-04"};
    QTest::newRow("own name and repeats")
        << QList<QByteArray>{"PC-TEST", "b", "a", "b", "PC-TEST"} << QList<QByteArray>{"a", "b"};
    // As a German reader sorts: an umlaut with its vowel, not after "Z".
    QTest::newRow("umlaut") << QList<QByteArray>{"\xe4rger", "Zeta", "Buero", "\xc4rger", "Anton", "Aal"}
                            << QList<QByteArray>{"Aal", "Anton", "\xe4rger", "\xc4rger", "Buero", "Zeta"};
    // The expected order puts each accented or sharp-s spelling right after its plain spelling,
    // before the next word.
    QTest::newRow("sharp s and accents")
        << QList<QByteArray>{"Strasse", "Stra\xdf" "e", "Stre", "\xc9mile", "Emil", "Ende"}
        << QList<QByteArray>{"Emil", "\xc9mile", "Ende", "Strasse", "Stra\xdf" "e", "Stre"};
    // Digits compare as text, not by value: "PC-10" comes before "PC-2".
    QTest::newRow("digits") << QList<QByteArray>{"PC-10", "PC-2", "PC-1"}
                            << QList<QByteArray>{"PC-1", "PC-10", "PC-2"};
}

void TestNet::targetOrder() {
    QFETCH(QList<QByteArray>, added);
    QFETCH(QList<QByteArray>, order);
    TTargetList list("PC-TEST");
    for (const QByteArray& name : added)
        list.AddRemoteComputer(name, "10.0.0.1");
    QCOMPARE(list.texts(), order);
}

void TestNet::targetRules() {
    TTargetList list("PC-TEST");
    // The own name is refused, but only when the case matches.
    QVERIFY(!list.AddRemoteComputer("PC-TEST", "10.0.0.1"));
    QVERIFY(list.AddRemoteComputer("pc-test", "10.0.0.1")); // another computer: case counts
    QVERIFY(list.AddRemoteComputer("PC-04", "10.0.0.4"));
    // A known name is refused again and keeps the address from its first add.
    QVERIFY(!list.AddRemoteComputer("PC-04", "10.0.0.99"));
    QCOMPARE(list.find("PC-04", Qt::CaseSensitive)->FIPAddress, QByteArray("10.0.0.4"));
    // Removal matches case exactly and fails for unknown names.
    QVERIFY(!list.RemoveRemoteComputer("pc-04"));
    QVERIFY(!list.RemoveRemoteComputer("Unknown"));
    QCOMPARE(list.count(), 2);
    QVERIFY(list.RemoveRemoteComputer("PC-04"));
    QCOMPARE(list.texts(), QList<QByteArray>{"pc-test"});
    QVERIFY(list.AddRemoteComputer("PC-04", "10.0.0.99")); // removed, so added anew
    QCOMPARE(list.find("PC-04", Qt::CaseSensitive)->FIPAddress, QByteArray("10.0.0.99"));
    QVERIFY(list.AddRemoteComputer("<Team>", QByteArray()));
    QCOMPARE(list.find("<Team>", Qt::CaseSensitive)->FIPAddress, QByteArray());
    // The rows are now "<Team>", "PC-04", "pc-test"; row 0 is the group, since '<' sorts first.
    list.removeAt(0);
    QCOMPARE(list.texts(), (QList<QByteArray>{"PC-04", "pc-test"}));
}

void TestNet::targetLookup() {
    TTargetList list("ME");
    list.AddRemoteComputer("pc-04", "10.0.0.1");
    list.AddRemoteComputer("PC-04", "10.0.0.2");
    list.AddRemoteComputer("B\xfcro", "10.0.0.3");
    QCOMPARE(list.find("PC-04", Qt::CaseSensitive)->FIPAddress, QByteArray("10.0.0.2"));
    QCOMPARE(list.find("pc-04", Qt::CaseSensitive)->FIPAddress, QByteArray("10.0.0.1"));
    // A case-insensitive lookup that matches two rows returns the one shown first, "pc-04".
    QCOMPARE(list.find("Pc-04", Qt::CaseInsensitive)->FIPAddress, QByteArray("10.0.0.1")); // first shown
    // Case folding covers the byte beyond ASCII as well.
    QCOMPARE(list.find("B\xdcRO", Qt::CaseInsensitive)->FIPAddress, QByteArray("10.0.0.3"));
    QVERIFY(!list.find("Pc-04", Qt::CaseSensitive));
    QVERIFY(!list.find("PC-05", Qt::CaseInsensitive));
    // An empty text finds nothing, and out-of-range rows give an empty text or a null record.
    QVERIFY(!list.find("", Qt::CaseInsensitive));
    QCOMPARE(list.textAt(5), QByteArray());
    QVERIFY(!list.dataAt(-1));
}

void TestNet::targetModel() {
    TTargetList list("ME");
    // From here on, the tester checks every model signal and index and fails the case on any
    // inconsistency.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.AddRemoteComputer("b", "1");
    list.AddRemoteComputer("B\xfcro", "2");
    list.AddRemoteComputer("a", "3");
    QCOMPARE(inserted.count(), 3);
    // The second argument of the last rowsInserted is the first inserted row: "a" landed at row 0.
    QCOMPARE(inserted.last().at(1).toInt(), 0); // "a" went to the top
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.data(list.index(2), Qt::DisplayRole).toString(), QStringLiteral("Büro"));
    QCOMPARE(list.data(list.index(2), Qt::EditRole).toString(), QStringLiteral("Büro"));
    // Roles other than display and edit return an invalid QVariant.
    QVERIFY(!list.data(list.index(2), Qt::DecorationRole).isValid());
    list.RemoveRemoteComputer("b");
    QCOMPARE(list.rowCount(), 2);
}

void TestNet::targetReplaceEntries_data() {
    QTest::addColumn<QList<QByteArray>>("listed");
    QTest::addColumn<QList<QByteArray>>("wanted");
    QTest::addColumn<QList<QByteArray>>("result");
    QTest::addColumn<bool>("reset");
    QTest::newRow("stale removed, new added")
        << QList<QByteArray>{"<Alt>", "PC1", "<Team>", "Vertrieb"} << QList<QByteArray>{"<Team>", "<Neu>"}
        << QList<QByteArray>{"<Neu>", "<Team>", "PC1", "Vertrieb"} << false;
    QTest::newRow("no groups left") << QList<QByteArray>{"<A>", "<B>", "PC1"} << QList<QByteArray>{}
                                    << QList<QByteArray>{"PC1"} << false;
    // A group and a computer may share the name inside the brackets, and groups that differ only
    // in case are distinct.
    QTest::newRow("group and computer of one name")
        << QList<QByteArray>{"Vertrieb", "<Vertrieb>"} << QList<QByteArray>{"<Vertrieb>", "<vertrieb>"}
        << QList<QByteArray>{"<Vertrieb>", "<vertrieb>", "Vertrieb"} << false;
    // The own name and repeats among the wanted texts are dropped, as with single adds.
    QTest::newRow("own name and repeats") << QList<QByteArray>{"PC1"} << QList<QByteArray>{"<A>", "ME", "<A>"}
                                          << QList<QByteArray>{"<A>", "PC1"} << false;

    // Every other group goes and as many come: too many for row by row.
    QList<QByteArray> listed{"PC-0", "<0>", "PC-z"};
    QList<QByteArray> wanted;
    QList<QByteArray> result{"PC-0", "<0>", "PC-z"};
    for (int i = 1; i <= 40; ++i) {
        const QByteArray name = QByteArray::number(i);
        listed << '<' + name + '>';
        if (i % 2 == 0)
            wanted << '<' + name + '>';
        wanted << "<n" + name + '>';
    }
    result += wanted;
    // "<0>" is added to wanted only after result was extended, because result already lists it.
    wanted << "<0>";
    // The merged list is in the order of adding one by one ("<2>" before "<20>").
    QCollator german(QLocale(QLocale::German, QLocale::Germany));
    // Case-insensitive German collation over Latin-1 text, the order the list keeps when entries
    // are added one by one.
    german.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(result.begin(), result.end(), [&german](const QByteArray& a, const QByteArray& b) {
        return german.compare(QString::fromLatin1(a), QString::fromLatin1(b)) < 0;
    });
    QTest::newRow("many changes at once") << listed << wanted << result << true;
}

void TestNet::targetReplaceEntries() {
    QFETCH(QList<QByteArray>, listed);
    QFETCH(QList<QByteArray>, wanted);
    QFETCH(QList<QByteArray>, result);
    QFETCH(bool, reset);
    const auto isGroup = [](const QByteArray& text) { return text.startsWith('<'); };
    TTargetList list("ME");
    for (const QByteArray& text : listed)
        list.AddRemoteComputer(text, isGroup(text) ? QByteArray() : "10.0.0." + QByteArray::number(text.size()));
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);

    // isGroup selects the entries replaceEntries may remove; other entries are left alone.
    list.replaceEntries(isGroup, wanted);
    QCOMPARE(list.texts(), result);
    QCOMPARE(resets.count(), reset ? 1 : 0);
    // Computers keep their records; groups have none; every text is found.
    for (const QByteArray& text : result) {
        const TPalaveroRemoteData* data = list.find(text, Qt::CaseSensitive);
        QVERIFY2(data, text.constData());
        QCOMPARE(data->FIPAddress,
                 isGroup(text) ? QByteArray() : "10.0.0." + QByteArray::number(text.size()));
    }
    // Again with the same texts: nothing changes.
    removed.clear();
    resets.clear();
    // A second replace with the same texts must remove nothing and reset nothing.
    list.replaceEntries(isGroup, wanted);
    QCOMPARE(list.texts(), result);
    QCOMPARE(removed.count() + resets.count(), 0);
    // What was removed can be added again.
    if (list.RemoveRemoteComputer(result.first()))
        QVERIFY(list.AddRemoteComputer(result.first(), QByteArray()));
}

void TestNet::targetLogsRemoteAddress() {
    // Turns on the category's debug output so the address log line is emitted and can be expected;
    // the rules are cleared again at the end.
    QLoggingCategory::setFilterRules(QStringLiteral("palavero.net.debug=true"));
    TTargetList list("ME");
    QTest::ignoreMessage(QtDebugMsg, "Remote IP: 10.0.0.7");
    list.AddRemoteComputer("PC-07", "10.0.0.7");
    QLoggingCategory::setFilterRules(QString());
}

// ---------------------------------------------------------------- presence

void TestNet::connectIsAnsweredWithOneRefresh() {
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.deliver("PC-04:KVPALAVEROCONNECT:"));
    // The connect lists the sender with the source address noted by the endpoint.
    QCOMPARE(f.targets.texts(), QList<QByteArray>{"PC-04"});
    QCOMPARE(f.targets.find("PC-04", Qt::CaseSensitive)->FIPAddress, QByteArray("127.0.0.2"));
    // Answered with one refresh straight away.
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROREFRESH:"});
    // A second connect from the same computer is answered again (at the end
    // of the first answer's window when it comes within it); the list stays.
    QVERIFY(f.deliver("PC-04:KVPALAVEROCONNECT:"));
    QList<QByteArray> answers;
    // Each poll adds whatever the wire holds, so nothing is lost between polls of the QTRY loop.
    QTRY_VERIFY(!(answers += f.wire.take()).isEmpty());
    QCOMPARE(answers, QList<QByteArray>{"PC-TEST:KVPALAVEROREFRESH:"});
    // The second connect changes nothing in the list.
    QCOMPARE(f.targets.count(), 1);
}

// Many computers starting at once, or one computer flooding connects: the
// connects of one window are answered by one refresh at once and one for all
// the others at the window's end, not one each. A broadcast of the program's
// own, outside a run of received datagrams, looks at the interfaces afresh.
void TestNet::connectsOfOneWindowAreAnsweredTogether() {
    TNetFixture f;
    QVERIFY(f.start());
    QElapsedTimer run;
    qint64 lastHandled = 0;
    int received = 0;
    QObject::connect(&f.endpoint, &TUdpEndpoint::datagramReceived, [&] {
        ++received;
        lastHandled = run.elapsed();
    });
    QList<QByteArray> senders;
    for (int i = 0; i < 20; ++i)
        senders << "PC-" + QByteArray::number(10 + i);
    for (const QByteArray& sender : senders)
        f.peer.send(sender + ":KVPALAVEROCONNECT:", f.port);
    // All of them queued before the event loop hands the first one on.
    QDeadlineTimer deadline(5000);
    while (f.endpoint.queue().size() < senders.size() && !deadline.hasExpired())
        QThread::msleep(1);
    // looks counts how often the interfaces were read; it is reset so that only this run is
    // counted.
    f.net.looks = 0;
    run.start();
    QTRY_COMPARE(received, senders.size());
    QCOMPARE(f.targets.count(), senders.size());
    QList<QByteArray> answers;
    // At least two answers: one for the first connect at once, and one at the window's end.
    QTRY_VERIFY((answers += f.wire.take()).size() >= 2);
    QTest::qWait(2 * TPresence::kAnswerWindowMs); // an answer still owed goes out
    answers += f.wire.take();
    QCOMPARE(answers, QList<QByteArray>(answers.size(), "PC-TEST:KVPALAVEROREFRESH:"));
    // More than two only where handling the run took longer than a window.
    QVERIFY2(answers.size() <= 2 + lastHandled / TPresence::kAnswerWindowMs,
             qPrintable(QStringLiteral("%1 answers in %2 ms").arg(answers.size()).arg(lastHandled)));
    // The interfaces are read at most once per answer, not once per connect.
    QVERIFY2(f.net.looks <= answers.size(), qPrintable(QString::number(f.net.looks)));
    // A connect after a quiet window is answered at once.
    QVERIFY(f.deliver("PC-99:KVPALAVEROCONNECT:"));
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROREFRESH:"});
    f.net.looks = 0;
    // The network is changed just before the announcement, which must read the interfaces exactly
    // once.
    f.net.addresses = {iface("127.0.0.1", 16)};
    f.presence.AnnouncePresence(false);
    QCOMPARE(f.net.looks, 1);
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROREFRESH:"});
}

void TestNet::refreshIsNotAnswered() {
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));
    QCOMPARE(f.targets.texts(), QList<QByteArray>{"PC-04"});
    // A refresh only lists the sender and is not answered.
    QVERIFY(f.wire.take().isEmpty());
}

void TestNet::ownConnectAddsNothingButIsAnswered() {
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.deliver("PC-TEST:KVPALAVEROCONNECT:"));
    // The own name is never listed, yet the connect is answered like any other.
    QCOMPARE(f.targets.count(), 0);
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROREFRESH:"});
}

void TestNet::disconnectRemovesSender() {
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));
    QVERIFY(f.deliver("pc-04:KVPALAVEROREFRESH:"));
    QVERIFY(f.deliver("PC-04:KVPALAVERODISCONNECT:"));
    // Removal matches case: only PC-04 leaves, and pc-04 stays.
    QCOMPARE(f.targets.texts(), QList<QByteArray>{"pc-04"});
    QVERIFY(f.deliver("PC-09:KVPALAVERODISCONNECT:")); // unknown: nothing happens
    QCOMPARE(f.targets.texts(), QList<QByteArray>{"pc-04"});
    // None of these datagrams is answered.
    QVERIFY(f.wire.take().isEmpty());
}

void TestNet::addressFixedOnFirstSight() {
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));
    QUdpSocket elsewhere;
    QVERIFY(elsewhere.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));
    QSignalSpy spy(&f.endpoint, &TUdpEndpoint::datagramReceived);
    // The same name arrives from another source address, this time as a connect.
    elsewhere.writeDatagram("PC-04:KVPALAVEROCONNECT:", QHostAddress::LocalHost, f.port);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(f.lastSource, QByteArray("127.0.0.3"));
    // The address of the first datagram stays; a later source does not replace it.
    QCOMPARE(f.targets.find("PC-04", Qt::CaseSensitive)->FIPAddress, QByteArray("127.0.0.2"));
}

// A stream of ever new names fills the list up to its bound and no further;
// the status says so once, and the computers listed stay.
void TestNet::targetListIsBounded() {
    TNetFixture f;
    // The bound is lowered to 3 so that five names exceed it.
    f.targets.setLimit(3);
    QSignalSpy status(&f.presence, &TPresence::statusText);
    QVERIFY(f.start());
    for (const char* name : {"PC-1", "PC-2", "PC-3", "PC-4", "PC-5"})
        QVERIFY(f.deliver(QByteArray(name) + ":KVPALAVEROREFRESH:"));
    QCOMPARE(f.targets.texts(), (QList<QByteArray>{"PC-1", "PC-2", "PC-3"}));
    // Only one status is given for the two names turned away.
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().first().toString(), TPresence::listFullStatusText());
    // A listed computer is still answered and still leaves.
    QVERIFY(f.deliver("PC-2:KVPALAVEROCONNECT:"));
    QVERIFY(f.deliver("PC-1:KVPALAVERODISCONNECT:"));
    QVERIFY(f.deliver("PC-6:KVPALAVEROREFRESH:"));
    // PC-1 left, so there was room again for PC-6, and the full status was not repeated.
    QCOMPARE(f.targets.texts(), (QList<QByteArray>{"PC-2", "PC-3", "PC-6"}));
    QCOMPARE(status.count(), 1);
}

void TestNet::startUdp() {
    TNetFixture f;
    // Opens on the port and announces itself with one connect broadcast.
    QVERIFY(f.presence.TimerStartUdpTimer(f.port));
    QVERIFY(f.endpoint.isOpen());
    QCOMPARE(f.endpoint.port(), f.port);
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROCONNECT:"});
    QVERIFY(f.boxes.boxes.isEmpty());
    // Running it again closes and reopens on the same port.
    QVERIFY(f.presence.TimerStartUdpTimer(f.port));
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));
}

void TestNet::startUdpOnTakenPort() {
    TNetFixture f;
    // Held in a unique_ptr so that reset can free the port in the middle of the case.
    auto blocker = std::make_unique<QUdpSocket>();
    QVERIFY(blocker->bind(QHostAddress::AnyIPv4, f.port, QAbstractSocket::DontShareAddress));
    QVERIFY(!f.presence.TimerStartUdpTimer(f.port));
    QVERIFY(!f.endpoint.isOpen());
    // One message box, naming the port.
    QCOMPARE(f.boxes.texts(),
             QStringList{
                 QStringLiteral("UDP-Verbindung auf Port %1 kann nicht eingerichtet werden.").arg(f.port)});
    QVERIFY(f.wire.take().isEmpty());
    // Later announcements fail silently, then open the endpoint once the port is free.
    f.presence.AnnouncePresence(true);
    QCOMPARE(f.boxes.boxes.size(), 1);
    blocker.reset();
    // With the port free, the announcement opens the endpoint on the same port and sends the
    // connect.
    f.presence.AnnouncePresence(true);
    QVERIFY(f.endpoint.isOpen());
    QCOMPARE(f.endpoint.port(), f.port);
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROCONNECT:"});
    QCOMPARE(f.boxes.boxes.size(), 1);
}

void TestNet::anmelden() {
    TNetFixture f;
    QVERIFY(f.start());
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));
    // Sends a fresh connect broadcast and keeps the target list.
    f.presence.Anmelden1Click();
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROCONNECT:"});
    QCOMPARE(f.targets.count(), 1); // nothing reset
}

void TestNet::loneliness() {
    TNetFixture f;
    QVERIFY(f.start());
    // The interval is 10000 ms, and the timer does not run until it is started.
    QCOMPARE(f.presence.lonelinessTimer().interval(), 10000);
    QVERIFY(!f.presence.lonelinessTimer().isActive());
    f.presence.startLonelinessTimer();
    QVERIFY(f.presence.lonelinessTimer().isActive());

    // Each check while no one is listed broadcasts a connect, and the timer keeps running.
    f.presence.TimerCheckLonelinessTimer();
    f.presence.TimerCheckLonelinessTimer();
    QCOMPARE(f.wire.take(), (QList<QByteArray>{"PC-TEST:KVPALAVEROCONNECT:", "PC-TEST:KVPALAVEROCONNECT:"}));
    QVERIFY(f.presence.lonelinessTimer().isActive());

    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));
    // With a peer listed, the check stops the timer and sends nothing.
    f.presence.TimerCheckLonelinessTimer();
    QVERIFY(!f.presence.lonelinessTimer().isActive());
    QVERIFY(f.wire.take().isEmpty());

    // Stopped for good, even when the peer leaves.
    QVERIFY(f.deliver("PC-04:KVPALAVERODISCONNECT:"));
    QCOMPARE(f.targets.count(), 0);
    // Once the timer has stopped because a peer was found, starting it again does nothing, even
    // when the list is empty.
    f.presence.startLonelinessTimer();
    QVERIFY(!f.presence.lonelinessTimer().isActive());
    f.presence.TimerCheckLonelinessTimer();
    QVERIFY(f.wire.take().isEmpty());
}

void TestNet::lonelinessStopsForGroups() {
    TNetFixture f;
    QVERIFY(f.start());
    // A group entry counts as company just as a computer does.
    f.targets.AddRemoteComputer("<Team>", QByteArray());
    f.presence.startLonelinessTimer();
    // QTimer::timeout is a private signal, so emitting it takes a QPrivateSignal argument, given
    // here as {}.
    emit f.presence.lonelinessTimer().timeout({}); // as the timer fires
    QVERIFY(!f.presence.lonelinessTimer().isActive());
    QVERIFY(f.wire.take().isEmpty());
}

void TestNet::networkWatchReportedChanges() {
    TFakeNetworkInfo net;
    TFakeNetworkChanges changes;
    TNetworkWatch watch(net);
    watch.setChangeSource(&changes);
    watch.setLookInterval(3600 * 1000); // only reports can find a change
    QSignalSpy appeared(&watch, &TNetworkWatch::appeared);
    // The watch is not listening before start.
    QVERIFY(!changes.listening);

    net.addresses = {iface("10.0.0.5", 24)};
    watch.start();
    QVERIFY(changes.listening);
    // With a working report source, the watch does not poll.
    QVERIFY(!watch.isPolling());
    // A change that brings no new address (another interface without IPv4).
    changes.report();
    QTest::qWait(TNetworkWatch::kSettleMs * 2);
    QCOMPARE(appeared.count(), 0);
    // The cable is pulled, and put back: nobody has said so yet.
    net.addresses.clear();
    changes.report();
    QTest::qWait(TNetworkWatch::kSettleMs * 2);
    net.addresses = {iface("10.0.0.5", 24)};
    QTest::qWait(TNetworkWatch::kSettleMs * 2);
    QCOMPARE(appeared.count(), 0);
    // Reported: looked at once the reports pause, and it goes on watching.
    changes.report();
    changes.report();
    QCOMPARE(appeared.count(), 0);
    QTRY_COMPARE(appeared.count(), 1);
    QVERIFY(watch.isActive());
    QVERIFY(changes.listening);
    // A second network in a burst of reports: once.
    net.addresses << iface("192.168.1.7", 24);
    changes.report();
    changes.report();
    changes.report();
    QTRY_COMPARE(appeared.count(), 2);
    QTest::qWait(TNetworkWatch::kSettleMs * 2);
    QCOMPARE(appeared.count(), 2);
    // A renewed lease with a new address.
    net.addresses = {iface("10.0.0.6", 24), iface("192.168.1.7", 24)};
    changes.report();
    QTRY_COMPARE(appeared.count(), 3);

    // Stopped: not listening; a report on its way changes nothing.
    watch.stop();
    QVERIFY(!changes.listening);
    net.addresses = {iface("172.16.0.1", 16)};
    // changed is emitted directly, like a report that was already on its way when stop ran.
    Q_EMIT changes.changed();
    QTest::qWait(TNetworkWatch::kSettleMs * 2);
    QCOMPARE(appeared.count(), 3);
    // Stopped while the reports settle: no look.
    watch.start();
    net.addresses << iface("172.17.0.1", 16);
    changes.report();
    watch.stop();
    QTest::qWait(TNetworkWatch::kSettleMs * 2);
    QCOMPARE(appeared.count(), 3);
}

void TestNet::networkWatchLooksWithoutReports_data() {
    QTest::addColumn<bool>("withSource");
    QTest::newRow("no source of reports") << false;
    QTest::newRow("a system that reports nothing") << true;
}

void TestNet::networkWatchLooksWithoutReports() {
    QFETCH(bool, withSource);
    TFakeNetworkInfo net;
    TFakeNetworkChanges changes;
    // A source that is not available counts as no source.
    changes.available = false;
    TNetworkWatch watch(net);
    if (withSource)
        watch.setChangeSource(&changes);
    // Looks every 10 ms so the case takes little time.
    watch.setLookInterval(10);
    QSignalSpy appeared(&watch, &TNetworkWatch::appeared);
    watch.start();
    // With no report source to use, the watch polls.
    QVERIFY(watch.isPolling());
    QTest::qWait(50);
    QCOMPARE(appeared.count(), 0);
    net.addresses = {iface("10.0.0.5", 24)};
    QTRY_COMPARE(appeared.count(), 1);
    QVERIFY(watch.isActive());
    QTest::qWait(50);
    // An address seen before does not appear again while it stays.
    QCOMPARE(appeared.count(), 1); // once for the address
    net.addresses.clear();
    QTest::qWait(50);
    net.addresses = {iface("10.0.0.5", 24)};
    // After vanishing and returning, the address appears again.
    QTRY_COMPARE(appeared.count(), 2); // and again when it is back
}

// The computer gets onto a network anew: it announces itself, while its
// endpoint is open; with the session locked (endpoint closed) it stays quiet.
void TestNet::backOnTheNetworkAnnounces() {
    TNetFixture f;
    TFakeNetworkChanges changes;
    // The presence's own watch gets the fake report source before the start call.
    f.presence.networkWatch().setChangeSource(&changes);
    // Starting the endpoint also starts the watch.
    QVERIFY(f.presence.TimerStartUdpTimer(f.port));
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROCONNECT:"});
    QVERIFY(f.presence.networkWatch().isActive());
    QVERIFY(changes.listening);
    f.net.addresses << iface("127.0.1.1", 24);
    changes.report();
    QList<QByteArray> sent;
    QTRY_VERIFY(!(sent += f.wire.take()).isEmpty());
    // The second network's broadcast goes to the wire's port too.
    QTRY_COMPARE(sent.size(), 2);
    QCOMPARE(sent, QList<QByteArray>(2, "PC-TEST:KVPALAVEROCONNECT:"));

    // Closed as for a locked session: another new network brings no announcement and does not
    // reopen the endpoint.
    f.endpoint.close();
    f.net.addresses << iface("127.0.2.1", 24);
    changes.report();
    QTest::qWait(TNetworkWatch::kSettleMs * 2);
    QVERIFY(f.wire.take().isEmpty());
    QVERIFY(!f.endpoint.isOpen());
}

void TestNet::sessionLockAndUnlock_data() {
    QTest::addColumn<bool>("console");
    QTest::newRow("lock and unlock") << false;
    QTest::newRow("console disconnect and connect") << true;
}

void TestNet::sessionLockAndUnlock() {
    QFETCH(bool, console);
    TNetFixture f;
    TFakeSessionMonitor monitor;
    TFakeSystemInfo system;
    f.presence.attachSession(monitor, system);
    QVERIFY(f.start());
    QVERIFY(f.deliver("PC-04:KVPALAVEROREFRESH:"));

    // Both lock events withdraw the same way: one disconnect, then close.
    console ? emit monitor.consoleDisconnected() : emit monitor.sessionLocked();
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVERODISCONNECT:"});
    QVERIFY(!f.endpoint.isOpen());
    // Already closed: nothing more to withdraw.
    console ? emit monitor.consoleDisconnected() : emit monitor.sessionLocked();
    QVERIFY(f.wire.take().isEmpty());
    QVERIFY(!f.endpoint.isOpen());

    // Unlock reopens on the configured port and announces again; the list and the user name are
    // untouched.
    console ? emit monitor.consoleConnected() : emit monitor.sessionUnlocked();
    QVERIFY(f.endpoint.isOpen());
    QCOMPARE(f.endpoint.port(), f.port);
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROCONNECT:"});
    QCOMPARE(f.targets.texts(), QList<QByteArray>{"PC-04"});
    QCOMPARE(f.presence.userName(), QStringLiteral("tester"));
    QVERIFY(f.deliver("PC-05:KVPALAVEROREFRESH:"));
}

void TestNet::suspendAndResume() {
    TNetFixture f;
    TFakeSessionMonitor monitor;
    TFakeSystemInfo system;
    f.presence.attachSession(monitor, system);
    QVERIFY(f.start());
    emit monitor.suspending();
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVERODISCONNECT:"});
    // Suspending withdraws but keeps the endpoint open, unlike a lock.
    QVERIFY(f.endpoint.isOpen());
    emit monitor.resumed();
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVEROCONNECT:"});
    QVERIFY(f.endpoint.isOpen());
}

void TestNet::sessionEnding() {
    TNetFixture f;
    TFakeSessionMonitor monitor;
    TFakeSystemInfo system;
    f.presence.attachSession(monitor, system);
    QVERIFY(f.start());
    QStringList status;
    QObject::connect(&f.presence, &TPresence::statusText, [&](const QString& s) {
        status << s;
        // Runs at the moment of the status, so an empty wire shows that the status came first.
        QVERIFY(f.wire.take().isEmpty()); // the text comes before the datagram
    });
    emit monitor.sessionEnding();
    QCOMPARE(status, QStringList{"Sending Logout Message"});
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVERODISCONNECT:"});
}

void TestNet::userChange() {
    TNetFixture f;
    TFakeSessionMonitor monitor;
    TFakeSystemInfo system;
    f.presence.attachSession(monitor, system);
    QVERIFY(f.start());

    // The same user: nothing happens.
    f.presence.CheckUserChange(QStringLiteral("tester"));
    QVERIFY(f.endpoint.isOpen());
    QVERIFY(f.wire.take().isEmpty());

    // Only the case differs, and that still counts as another user: withdraw, close and take the
    // new name.
    f.presence.CheckUserChange(QStringLiteral("Tester")); // compared exactly
    QVERIFY(!f.endpoint.isOpen());
    QCOMPARE(f.wire.take(), QList<QByteArray>{"PC-TEST:KVPALAVERODISCONNECT:"});
    QCOMPARE(f.presence.userName(), QStringLiteral("Tester"));

    // An unlock by another user while open: withdraw, close, reopen, announce.
    QVERIFY(f.endpoint.open());
    // The system reports a different user at unlock time.
    system.user = QStringLiteral("anna");
    emit monitor.sessionUnlocked();
    // The endpoint is open at the unlock, so a disconnect and a connect go out and the endpoint
    // ends open.
    QCOMPARE(f.wire.take(),
             (QList<QByteArray>{"PC-TEST:KVPALAVERODISCONNECT:", "PC-TEST:KVPALAVEROCONNECT:"}));
    QVERIFY(f.endpoint.isOpen());
    QCOMPARE(f.presence.userName(), QStringLiteral("anna"));
}

// An IPv6 peer is answered at the address it is listed with, through the IPv6 socket.
void TestNet::unicastToIPv6Address() {
    QUdpSocket peer6;
    if (!peer6.bind(QHostAddress::LocalHostIPv6, 0))
        QSKIP("no IPv6 on this computer");
    TNetFixture f;
    // Sends go to the IPv6 socket's port, so that socket catches the reply.
    f.endpoint.setDestinationPort(peer6.localPort());
    QVERIFY(f.start());
    QVERIFY(f.endpoint.SendDatagram("::1", "PC-TEST:KVPALAVERODATA:Hallo"));
    QTRY_VERIFY(peer6.hasPendingDatagrams());
    QByteArray got(int(peer6.pendingDatagramSize()), Qt::Uninitialized);
    QHostAddress from;
    peer6.readDatagram(got.data(), got.size(), &from);
    QCOMPARE(got, QByteArray("PC-TEST:KVPALAVERODATA:Hallo"));
    // The reply comes from ::1, so the endpoint sent it through its IPv6 socket.
    QCOMPARE(from, QHostAddress::LocalHostIPv6);
}

PALAVERO_TEST_GUILESS_MAIN(TestNet)
#include "tst_net.moc"
