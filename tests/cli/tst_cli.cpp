/*
 * Tests the command-line side: the help text, turning --send text into a Windows-1252 message, the
 * JSON line --listen prints per message, and how output queue and listener behave when nobody
 * reads their output. Network tests use real loopback UDP sockets with fake services; pipe tests
 * use Linux pipe calls (pipe2, F_GETPIPE_SZ).
 */
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "cli/Listener.h"
#include "cli/OutputQueue.h"
#include "cli/ScriptText.h"
#include "cli/SendCommand.h"
#include "platform/linux/LocalSocketSingleInstance.h"
#include "startup/CommandLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A UDP port on the loopback interface that is free now.
quint16 freePort() {
    // Binding to port 0 lets the system pick an unused port; the socket closes on return, so the
    // port is free again for the listener to bind.
    QUdpSocket free;
    free.bind(QHostAddress::LocalHost, 0);
    return free.localPort();
}

// Reads what the pipe holds now, without waiting.
QByteArray readAvailable(int fd) {
    QByteArray all;
    char buffer[65536];
    ssize_t n;
    // The loop ends at 0 when the write end is closed, or at -1 once the pipe is empty; the latter
    // returns at once only because the caller made the read end non-blocking.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, qsizetype(n));
    return all;
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tests close pipes under a writer: that is no reason to end.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void helpNamesTheProgramAndHowItEnds_data();
    void helpNamesTheProgramAndHowItEnds();
    void scriptText_data();
    void scriptText();
    void jsonLine_data();
    void jsonLine();
    void listenerPrintsReceivedMessages();
    void outputQueueNeverWaitsForTheReader();
    void listenerGoesOnWhenItsOutputIsNotRead();
    void sendRefusesEndlessInput();
};

// One row per way the program is run: the name shown in the usage lines and the way to end
// --listen.
void TestCli::helpNamesTheProgramAndHowItEnds_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("endRequests");
    QTest::newRow("Linux") << QStringLiteral("palavero") << QStringLiteral("SIGTERM oder SIGINT");
    QTest::newRow("Windows console program") << QStringLiteral("palavero-cli") << QStringLiteral("Strg+C");
}

void TestCli::helpNamesTheProgramAndHowItEnds() {
    QFETCH(QString, program);
    QFETCH(QString, endRequests);
    // The help text is checked piecewise: its first usage line, the --send and --listen lines, the
    // end requests in parentheses, and the last line on exit code 2.
    const QString help = TCommandLine::helpText(program, endRequests);
    QVERIFY(help.startsWith(QStringLiteral("Aufruf: %1 [-pPORT] [-fGRÖSSE]\n").arg(program)));
    QVERIFY(help.contains(QStringLiteral("\n        %1 [-pPORT] --send EMPFÄNGER [TEXT]\n").arg(program)));
    QVERIFY(help.contains(QStringLiteral("\n        %1 [-pPORT] --listen\n").arg(program)));
    QVERIFY(help.contains(QStringLiteral("(bis %1)\n").arg(endRequests)));
    QVERIFY(help.endsWith(QStringLiteral("2 falscher Aufruf.\n")));
}

void TestCli::scriptText_data() {
    QTest::addColumn<bool>("fromInput");
    QTest::addColumn<QByteArray>("given"); // UTF-8, or for input as read
    QTest::addColumn<QByteArray>("message"); // Windows-1252
    QTest::newRow("argument") << false << QByteArray("Hallo") << QByteArray("Hallo");
    // Arguments come as UTF-8: ü (C3 BC) becomes the one byte FC, ß becomes DF and the euro sign
    // (E2 82 AC) becomes 80.
    QTest::newRow("umlauts and the euro sign become Windows-1252")
        << false << QByteArray("Gr\xc3\xbc\xc3\x9f" "e 5 \xe2\x82\xac") << QByteArray("Gr\xfc\xdf" "e 5 \x80");
    QTest::newRow("a character the code page lacks") << false << QByteArray("\xe2\x9c\x93") << QByteArray("?");
    // A lone LF, a CR LF and a lone CR each become one CR LF.
    QTest::newRow("line breaks become CR LF") << false << QByteArray("a\nb\r\nc\rd")
                                              << QByteArray("a\r\nb\r\nc\r\nd");
    QTest::newRow("argument keeps its final line break") << false << QByteArray("a\n") << QByteArray("a\r\n");
    // Only text read from input drops a trailing line break, and only one: a, LF, LF keeps one CR
    // LF.
    QTest::newRow("input loses its final line break") << true << QByteArray("a\nb\n") << QByteArray("a\r\nb");
    QTest::newRow("input loses only one") << true << QByteArray("a\n\n") << QByteArray("a\r\n");
    QTest::newRow("input with CR LF") << true << QByteArray("a\r\n") << QByteArray("a");
    QTest::newRow("empty input") << true << QByteArray() << QByteArray();
    // A file in the system's code piped in arrives as written, not as "???".
    QTest::newRow("Windows-1252 input") << true << QByteArray("Gr\xfc\xdf" "e 5 \x80\r\n")
                                        << QByteArray("Gr\xfc\xdf" "e 5 \x80");
    QTest::newRow("UTF-8 input") << true << QByteArray("Gr\xc3\xbc\xc3\x9f" "e 5 \xe2\x82\xac\n")
                                 << QByteArray("Gr\xfc\xdf" "e 5 \x80");
    // A leading UTF-8 byte order mark is dropped, and nothing is left when it stands alone.
    QTest::newRow("UTF-8 input with its byte order mark")
        << true << QByteArray("\xef\xbb\xbf" "B\xc3\xbcro") << QByteArray("B\xfcro");
    QTest::newRow("a byte order mark alone is no text") << true << QByteArray("\xef\xbb\xbf") << QByteArray();
}

void TestCli::scriptText() {
    QFETCH(bool, fromInput);
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, message);
    QCOMPARE(fromInput ? ScriptText::fromInput(given) : ScriptText::fromArgument(QString::fromUtf8(given)),
             message);
}

void TestCli::jsonLine_data() {
    QTest::addColumn<QByteArray>("sender");
    QTest::addColumn<QByteArray>("payload"); // Windows-1252
    QTest::addColumn<QByteArray>("line");
    const QByteArray head = "{\"from\": \"PC-B\", \"address\": \"10.77.0.2\", \"time\": \"2026-12-10T09:15:02+01:00\", ";
    QTest::newRow("plain") << QByteArray("PC-B") << QByteArray("Hallo") << head + "\"text\": \"Hallo\"}";
    // The payload is Windows-1252 and the line UTF-8: FC becomes C3 BC, 80 the euro sign's E2 82
    // AC.
    QTest::newRow("umlauts as UTF-8") << QByteArray("PC-B") << QByteArray("Gr\xfc\xdf" "e \x80")
                                      << head + "\"text\": \"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\"}";
    QTest::newRow("quotes, backslashes, line breaks, control characters")
        << QByteArray("PC-B") << QByteArray("\"a\\b\"\r\n\tc\x01")
        << head + "\"text\": \"\\\"a\\\\b\\\"\\r\\n\\tc\\u0001\"}";
    // Bytes 81, 8D, 8F, 90 and 9D, which Windows-1252 leaves undefined, come out as escaped C1
    // controls, as does DEL (7F), while 9B and 85 turn into the UTF-8 single guillemet and
    // ellipsis; the sender's name is escaped the same way.
    QTest::newRow("C1 controls escaped, single guillemet and ellipsis kept")
        << QByteArray("PC-\x90") << QByteArray("\x81\x8d\x8f\x90\x9d \x9b\x85 \x7f")
        << QByteArray("{\"from\": \"PC-\\u0090\", \"address\": \"10.77.0.2\", \"time\": "
                      "\"2026-12-10T09:15:02+01:00\", \"text\": \"\\u0081\\u008d\\u008f\\u0090\\u009d "
                      "\xe2\x80\xba\xe2\x80\xa6 \\u007f\"}");
    QTest::newRow("sender with an umlaut")
        << QByteArray("PC-\xc4") << QByteArray("x")
        << QByteArray("{\"from\": \"PC-\xc3\x84\", \"address\": \"10.77.0.2\", \"time\": \"2026-12-10T09:15:02+01:00\", "
           "\"text\": \"x\"}");
    // A payload starting with KVPALAVEROPART is printed without that marker and with a
    // continuation field set to true.
    QTest::newRow("continuation") << QByteArray("PC-B") << QByteArray("KVPALAVEROPARTmehr")
                                  << head + "\"text\": \"mehr\", \"continuation\": true}";
}

void TestCli::jsonLine() {
    QFETCH(QByteArray, sender);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, line);
    const QDateTime time(QDate(2026, 12, 10), QTime(9, 15, 2), QTimeZone(3600));
    QCOMPARE(TListener::jsonLine(sender, "10.77.0.2", time, payload), line);
}

void TestCli::listenerPrintsReceivedMessages() {
    // A real port on the loopback interface. The listener's own address is
    // 127.0.0.2, so its broadcasts stay on the loopback network and the probe's
    // datagrams from 127.0.0.1 count as another computer's.
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = freePort();

    QTemporaryDir dir;
    const QString outPath = dir.filePath(QStringLiteral("out.jsonl"));
    // The listener writes through a stdio FILE to a real file, which written() reads back whole
    // each time it is called.
    std::FILE* out = std::fopen(QFile::encodeName(outPath).constData(), "w");
    QVERIFY(out);
    TFakeNetworkInfo net;
    net.addresses = {{TIpAddress::parse("127.0.0.2"), 8}};
    TFakeMessageBoxes boxes;
    TListener listener("PC-L", net, boxes, out);
    listener.setClock([] { return QDateTime(QDate(2026, 12, 10), QTime(9, 15, 2), QTimeZone(3600)); });
    QVERIFY(listener.start(port));

    const auto written = [outPath] {
        QFile f(outPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The empty message is sent first; the exact comparison below shows it produced no line of its
    // own.
    probe.writeDatagram("PC-B:KVPALAVERODATA:", QHostAddress::LocalHost, port); // empty: nothing shown
    probe.writeDatagram("PC-B:KVPALAVERODATA:Hallo", QHostAddress::LocalHost, port);
    QTRY_VERIFY(!written().isEmpty());
    QCOMPARE(written(), QByteArray("{\"from\": \"PC-B\", \"address\": \"127.0.0.1\", \"time\": "
                                   "\"2026-12-10T09:15:02+01:00\", \"text\": \"Hallo\"}\n"));
    listener.stop();
    std::fclose(out);
    QCOMPARE(boxes.texts(), QStringList());
}

// A pipe nobody reads: the writer fills it and waits, the queue takes what fits
// and drops the rest, and neither pushing nor ending waits for the reader.
void TestCli::outputQueueNeverWaitsForTheReader() {
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    QCOMPARE(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    // The kernel's pipe capacity in bytes; a 64 KiB pipe holds four of the lines below.
    const int pipeSize = ::fcntl(fds[1], F_GETPIPE_SZ);
    constexpr qsizetype kLine = 16 * 1024;
    constexpr qsizetype kCapacity = 4 * kLine;
    // Twice the lines the pipe and the queue can hold together, plus 8: with a 64 KiB pipe, 2 * (4
    // + 4) + 8 = 24 lines of 16 KiB.
    const int lines = 2 * int(pipeSize / kLine + kCapacity / kLine) + 8;
    QElapsedTimer timer;
    timer.start();
    QByteArray accepted;
    {
        TOutputQueue queue(fds[1], kCapacity);
        for (int i = 0; i < lines; ++i) {
            // Each line is 16 KiB with its newline, and its letter cycles through a to z so lost
            // or reordered lines would show.
            const QByteArray line = QByteArray(kLine - 1, char('a' + i % 26)) + '\n';
            if (queue.push(line))
                accepted += line;
            QTest::qWait(2); // the writer takes what the pipe holds
        }
        QVERIFY(queue.dropped() > 0);
        // At least the queue's four lines are taken, so with 24 lines at most 20 can be dropped.
        QVERIFY(queue.dropped() <= quint64(lines - kCapacity / kLine));
        // With nobody reading, draining cannot finish, so it gives up and returns false.
        QVERIFY(!queue.drain(50));
        // A reader that comes back gets every line that was taken, whole and in order.
        QByteArray got;
        // The comma expression reads what is there before each check and accumulates until as many
        // bytes arrived as were accepted.
        QTRY_VERIFY((got += readAvailable(fds[0]), got.size() == accepted.size()));
        QCOMPARE(got, accepted);
        QVERIFY(queue.drain(1000));
        // Full again: the end does not wait for the writer.
        while (queue.push(QByteArray(kLine, 'z')))
            QTest::qWait(2);
    }
    // The whole run, including the queue's destructor with a full queue, must finish well within
    // five seconds.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    ::close(fds[0]); // the blocked writer ends with the pipe (its write fails)
}

// --listen with an output nobody reads goes on answering and ends at once.
void TestCli::listenerGoesOnWhenItsOutputIsNotRead() {
    QUdpSocket probe;
    QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = freePort();
    int fds[2];
    QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
    // The listener's output is the pipe's write end, which nothing reads in this test.
    std::FILE* out = ::fdopen(fds[1], "w");
    TFakeNetworkInfo net;
    net.addresses = {{TIpAddress::parse("127.0.0.2"), 8}};
    TFakeMessageBoxes boxes;
    const QString lost = QStringLiteral("Die Ausgabe wird nicht gelesen: empfangene Nachrichten gehen verloren, "
                                        "bis sie wieder gelesen wird.");
    {
        TListener listener("PC-L", net, boxes, out);
        QVERIFY(listener.start(port));
        const QByteArray text(8000, 'x');
        // Enough 8000-byte messages to exceed the listener's output capacity plus 256 KiB, and 20
        // more, so its output overflows.
        const int messages = int((TListener::kOutputCapacity + 256 * 1024) / text.size()) + 20;
        for (int i = 0; i < messages; ++i) {
            probe.writeDatagram("PC-B:KVPALAVERODATA:" + text, QHostAddress::LocalHost, port);
            QTest::qWait(1);
        }
        // Said once, while the listener still takes datagrams.
        QTRY_COMPARE(boxes.texts(), QStringList{lost});
        QElapsedTimer timer;
        timer.start();
        listener.stop();
        // Stopping must not wait for the stalled writer.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // A second box follows at stop, reporting how many messages were not printed.
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts().at(1).endsWith(
                     QStringLiteral(" empfangene Nachrichten nicht ausgegeben: die Ausgabe wurde nicht gelesen.")),
                 qPrintable(boxes.texts().at(1)));
    }
    ::close(fds[0]);
    std::fclose(out);
}

// Standard input that does not end (`yes | palavero --send …`) is refused as too
// long once it holds more than a message can, not read to its end.
void TestCli::sendRefusesEndlessInput() {
    TFakeSystemInfo system;
    TFakeNetworkInfo net;
    TFakeMessageBoxes boxes;
    QTemporaryDir dir;
    // A socket path in an empty folder: no running instance is there to take the message.
    TLocalSocketSingleInstance nobody(dir.filePath(QStringLiteral("none.sock")));
    TSendCommand command(system, net, nobody, boxes);
    const TCommandLine commandLine = TCommandLine::parse({QStringLiteral("--send"), QStringLiteral("PC-B")});
    QCOMPARE(command.run(commandLine, [] { return std::nullopt; }), 1);
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Text der Nachricht ist zu lang, bitte kürzen!")});
}

PALAVERO_TEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
