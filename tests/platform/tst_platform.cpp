/*
 * Tests the Linux platform layer against real system facilities: tone rendering and sound playing,
 * the lazily loaded sound module, the datagram queue and its UDP reader thread, the Unix-socket
 * single-instance lock with its message hand-over, termination signals, the logind session
 * monitor, X11 key mapping and the screen-saver chain. initTestCase starts a private dbus-daemon
 * and makes it the process's system bus, and the session and screen-saver cases talk only to it. A
 * fake logind process is started per session case and is driven both over D-Bus and through its
 * standard input. Sockets and files of all cases live in FDir until the test ends.
 */
#include "common/TestMain.h"

#include "common/Fakes.h"
#include "platform/DatagramQueue.h"
#include "platform/DatagramSocket.h"
#include "platform/QtDesktop.h"
#include "platform/linux/CommandScreenSaver.h"
#include "platform/linux/DBusScreenSaver.h"
#include "platform/linux/ScreenSaverChain.h"
#include "platform/linux/LazySound.h"
#include "platform/linux/LocalSocketSingleInstance.h"
#include "platform/linux/LogindSessionMonitor.h"
#include "platform/linux/QtSound.h"
#include "platform/linux/UnixTerminationSignals.h"
#include "platform/linux/X11GlobalHotKey.h"
#include "platform/linux/X11KeySymbols.h"
#include "platform/linux/X11ScreenSaver.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>
#include <atomic>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One channel of rendered samples as values in [-1, 1].
QList<double> channelValues(const QByteArray& data, const QAudioFormat& format, int channel = 0) {
    // Starts at the channel's offset inside the first frame and steps a whole frame at a time; for
    // stereo Int16 (frame 4 bytes, sample 2) channel 1 reads offsets 2, 6, 10 and so on. A
    // trailing partial sample is not read.
    QList<double> values;
    const int frameBytes = format.bytesPerFrame();
    const int sampleBytes = format.bytesPerSample();
    for (qsizetype pos = qsizetype(channel) * sampleBytes; pos + sampleBytes <= data.size();
         pos += frameBytes)
        values << double(format.normalizedSampleValue(data.constData() + pos));
    return values;
}

// Sets only rate, channel count and sample format; everything else keeps the QAudioFormat default.
QAudioFormat Format(int rate, int channels, QAudioFormat::SampleFormat sampleFormat) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

// Counts sign changes between neighbours, with 0 counted as non-negative; {0.1, -0.2, 0, 0.3}
// gives 2 (0.1 to -0.2 and -0.2 to 0).
int zeroCrossings(const QList<double>& values) {
    int crossings = 0;
    for (qsizetype i = 1; i < values.size(); ++i)
        if ((values[i - 1] < 0) != (values[i] < 0))
            ++crossings;
    return crossings;
}

// Leaves a socket file at path that nobody listens on, as a killed instance would.
bool leaveDeadSocket(const QString& path) {
    // bind alone creates the socket file; closing without listen or unlink leaves a file that
    // nobody accepts on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The path is cut to fit sun_path with room for the terminating zero that the zero-initialised
    // addr supplies.
    std::memcpy(addr.sun_path, native.constData(), std::min<size_t>(native.size(), sizeof addr.sun_path - 1));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Has a child process listen on path and kills it with SIGKILL, so that the
// socket file stays behind.
bool leaveSocketOfKilledProcess(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // The pipe lets the parent wait until the child has bound and listened, so the kill cannot
    // come before the socket file exists.
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    // The child reports 1 or 0 through the pipe and then pauses until it is killed; it never
    // returns into the test code.
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(),
                    std::min<size_t>(native.size(), sizeof addr.sun_path - 1));
        char ok = (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 4) == 0);
        (void)!::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // Closing the parent's write end first means the read returns end-of-file, not a hang, if the
    // child dies without writing.
    char ok = 0;
    // SIGKILL gives the child no chance to unlink its socket, and waitpid reaps it, so only the
    // file is left behind.
    const bool got = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // True only if the child's byte arrived and says that both bind and listen succeeded.
    return got && ok;
}

// Counts calls of the handler installed before TUnixTerminationSignals; volatile sig_atomic_t lets
// the handler write it and the test read it.
volatile sig_atomic_t gPreviousHandlerCalls = 0;
extern "C" void CountingHandler(int) {
    gPreviousHandlerCalls = gPreviousHandlerCalls + 1;
}

// The seven signals of the session monitor, by name.
struct TMonitorSpies {
    // Spies are kept in this fixed order, which is also the order fired() reports them in.
    explicit TMonitorSpies(TSessionMonitor* m) {
        spies.emplace_back("sessionLocked", std::make_unique<QSignalSpy>(m, &TSessionMonitor::sessionLocked));
        spies.emplace_back("sessionUnlocked",
                           std::make_unique<QSignalSpy>(m, &TSessionMonitor::sessionUnlocked));
        spies.emplace_back("consoleDisconnected",
                           std::make_unique<QSignalSpy>(m, &TSessionMonitor::consoleDisconnected));
        spies.emplace_back("consoleConnected",
                           std::make_unique<QSignalSpy>(m, &TSessionMonitor::consoleConnected));
        spies.emplace_back("suspending", std::make_unique<QSignalSpy>(m, &TSessionMonitor::suspending));
        spies.emplace_back("resumed", std::make_unique<QSignalSpy>(m, &TSessionMonitor::resumed));
        spies.emplace_back("sessionEnding", std::make_unique<QSignalSpy>(m, &TSessionMonitor::sessionEnding));
    }
    // Returns -1 for a name that is not one of the seven, so a misspelt name fails a comparison
    // instead of reading as zero.
    int count(const QString& name) const {
        for (const auto& [n, spy] : spies)
            if (n == name)
                return int(spy->count());
        return -1;
    }
    // "name=count" for every signal that fired, for readable failures.
    QString fired() const {
        QStringList parts;
        for (const auto& [n, spy] : spies)
            if (spy->count() > 0)
                parts << QStringLiteral("%1=%2").arg(n).arg(spy->count());
        return parts.join(QLatin1Char(' '));
    }
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};


// The screen saver service of a desktop session, answering SetActive and
// telling of locks with ActiveChanged.
class TScreenSaverService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // answer is what SetActive returns; calls records each argument in arrival order.
    bool answer = true;
    QList<bool> calls;
public Q_SLOTS:
    bool SetActive(bool on) {
        calls << on;
        return answer;
    }
Q_SIGNALS:
    void ActiveChanged(bool on);
};

// A keyboard map as the X server gives it, four symbols per key code from 8 on.
X11KeySymbols::TKeyboardMap keyboardMap(const QMap<int, QList<quint32>>& keys) {
    // Rows run from key code 8 up to the highest code given; absent codes get four zero symbols,
    // and given rows are padded or cut to four. For {10: {s}} the map has rows 8, 9 and 10, and
    // row 10 is {s, 0, 0, 0}. Codes below 8 are never read, and an empty input still yields one
    // zero row for code 8.
    X11KeySymbols::TKeyboardMap map;
    map.minKeyCode = 8;
    map.perKeyCode = 4;
    const int last = keys.isEmpty() ? 8 : keys.lastKey();
    for (int code = 8; code <= last; ++code) {
        QList<quint32> row = keys.value(code);
        row.resize(4);
        map.symbols << row;
    }
    return map;
}

} // namespace

// QTest runs initTestCase before and cleanupTestCase after all other slots, whatever their place;
// the rest run in declaration order.
class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void utf8CopyOfAText();
    void initTestCase();
    void cleanupTestCase();

    // Tone rendering and output
    void renderTones_data();
    void renderTones();
    void renderTonesEdgeCases();
    void soundNeverBlocksOrHangs();
    void soundModuleLoadedOnFirstSound();
    void soundModuleFoundBesideTheExecutable_data();
    void soundModuleFoundBesideTheExecutable();
    void soundModuleMissingStaysSilent();

    // Datagram queue and socket reader
    void datagramQueueBoundedByMemory();
    void datagramQueueAnnouncesOncePerEmptying();
    void datagramQueueServesSendersInTurn();
    void datagramQueueGivesEachSenderAShare();
    void datagramQueueLeavesOutIgnoredSenders();
    void datagramSocketReadsWithoutEventLoop();

    // Single instance
    void singleInstanceShowRequest();
    void singleInstanceIgnoresForeignRequests();
    void singleInstanceStaleSocket_data();
    void singleInstanceStaleSocket();
    void singleInstanceSocketIsPrivate();
    void singleInstanceDefaultPath();
    void singleInstanceHandOver_data();
    void singleInstanceHandOver();
    void singleInstanceHandOverWithoutAnswer();

    // Termination signals
    void terminationSignals_data();
    void terminationSignals();
    void terminationSignalsRestorePreviousHandlers();

    // Session monitor against a private bus and a fake logind
    void sessionEvents_data();
    void sessionEvents();
    void sessionEventsFromStandardInput();
    void lockReportedOnce_data();
    void lockReportedOnce();
    void fakeLogindRejectsUnknownCommands();
    void sessionFoundThroughSessionId();
    void powerEventsWithoutSession();
    void unavailableWithoutLogind();
    void unavailableOnUnreachableBus();

    // Hot key and screen saver
    void keySymbolsOfVirtualKeys_data();
    void keySymbolsOfVirtualKeys();
    void keyCodesOnGermanAndUsKeyboards_data();
    void keyCodesOnGermanAndUsKeyboards();
    void hotKeyWithoutX11();
    void atomTable();
    void sessionScreenSaver_data();
    void sessionScreenSaver();
    void screenSaverChain_data();
    void screenSaverChain();
    void screenSaverChainWaitsForHeldKeys();
    void screenSaverCommand_data();
    void screenSaverCommand();

private:
    bool startFakeLogind(const QStringList& args = {});
    void stopFakeLogind();
    QDBusMessage emitCommand(const QString& command);
    // Sends command, then a sentinel command; returns once the sentinel's signal
    // arrived, so that everything the command caused has arrived too.
    bool emitAndSettle(TLogindSessionMonitor& monitor, TMonitorSpies& spies, const QString& command,
                       const QString& expected);

    // Shared temporary folder for the bus socket and each case's files.
    QTemporaryDir FDir;
    // The private bus lives for the whole run.
    QProcess FBusDaemon;
    // Restarted for each session case and empty between them.
    std::unique_ptr<QProcess> FFakeLogind;
};

void TestPlatform::initTestCase() {
    QVERIFY(FDir.isValid());
    const QString socket = QDir(FDir.path()).filePath("system_bus_socket");
    FBusDaemon.setProgram(QStringLiteral("dbus-daemon"));
    // SYSTEM_BUS_CONF comes from the build. --print-address=1 writes the bus address to standard
    // output, and --nofork keeps the daemon a child that terminate can reach.
    FBusDaemon.setArguments(
        {QStringLiteral("--config-file=" SYSTEM_BUS_CONF), QStringLiteral("--address=unix:path=") + socket,
         QStringLiteral("--print-address=1"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    FBusDaemon.start();
    // Skipping in initTestCase skips every case of the class; the per-case checks of the daemon's
    // state guard against it having ended since.
    if (!FBusDaemon.waitForStarted(5000))
        QSKIP("dbus-daemon is not installed; the session monitor cases need it");
    // Waits until the daemon has printed its address line or has exited; an empty line below means
    // it exited, and its standard error says why.
    QTRY_VERIFY_WITH_TIMEOUT(FBusDaemon.canReadLine() || FBusDaemon.state() != QProcess::Running, 10000);
    const QByteArray address = FBusDaemon.readLine().trimmed();
    QVERIFY2(!address.isEmpty(), FBusDaemon.readAllStandardError().constData());
    // Every QDBusConnection::systemBus() of this process is now the private bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void TestPlatform::cleanupTestCase() {
    // The fake logind is stopped first, while the bus it is registered on still runs.
    stopFakeLogind();
    if (FBusDaemon.state() != QProcess::NotRunning) {
        FBusDaemon.terminate();
        // SIGTERM first; SIGKILL only if the daemon is still there after 5 s, and the second wait
        // reaps it.
        if (!FBusDaemon.waitForFinished(5000))
            FBusDaemon.kill();
        FBusDaemon.waitForFinished(5000);
    }
}

// --- Tones -----------------------------------------------------------------

void TestPlatform::renderTones_data() {
    // Covers 8, 16 and 32-bit integers and float, mono and stereo, and four sample rates.
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QAudioFormat::SampleFormat>("sampleFormat");
    QTest::newRow("22050 Hz mono 16 bit") << 22050 << 1 << QAudioFormat::Int16;
    QTest::newRow("48000 Hz stereo float") << 48000 << 2 << QAudioFormat::Float;
    QTest::newRow("44100 Hz stereo 32 bit") << 44100 << 2 << QAudioFormat::Int32;
    QTest::newRow("8000 Hz mono 8 bit") << 8000 << 1 << QAudioFormat::UInt8;
}

// The arrival signal: 400, 430 and 460 Hz, 25 ms each.
void TestPlatform::renderTones() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QAudioFormat::SampleFormat, sampleFormat);
    const QAudioFormat format = Format(rate, channels, sampleFormat);
    const QList<TTone> tones = {{400, 25}, {430, 25}, {460, 25}};
    const QByteArray data = ::renderTones(tones, format);

    // Each tone's frame count is rounded down: 22050 Hz gives 551 frames (551.25), 44100 Hz gives
    // 1102, 48000 Hz 1200 and 8000 Hz 200. For 22050 Hz mono Int16 the expected size is 3 × 551 ×
    // 2 = 3306 bytes.
    const qsizetype framesPerTone = qsizetype(rate) * 25 / 1000;
    QCOMPARE(data.size(), 3 * framesPerTone * format.bytesPerFrame());

    // 8-bit samples are coarse, and mapping them to [-1, 1] is off by up to two steps.
    const double quantum = sampleFormat == QAudioFormat::UInt8 ? 0.02 : 1e-4;
    for (int c = 0; c < channels; ++c) {
        const QList<double> values = channelValues(data, format, c);
        QCOMPARE(values.size(), 3 * framesPerTone);
        for (int t = 0; t < 3; ++t) {
            // Each tone is checked on its own slice of the channel.
            const QList<double> tone = values.mid(t * framesPerTone, framesPerTone);
            // A sine of f Hz crosses zero 2 f times a second: 20, 21.5 and 23 times in 25 ms.
            const double expected = 2.0 * tones[t].frequencyHz * 25 / 1000;
            const int crossings = zeroCrossings(tone);
            // The zero-crossing count may miss the expected value by up to two.
            QVERIFY2(std::abs(crossings - expected) <= 2.0,
                     qPrintable(QStringLiteral("tone %1: %2 zero crossings").arg(t).arg(crossings)));
            double peak = 0;
            for (double v : tone)
                peak = std::max(peak, std::abs(v));
            // The peak must lie between 0.45 and 0.5 plus one quantum, so tones play at about half
            // of full scale.
            QVERIFY2(peak <= 0.5 + quantum, qPrintable(QString::number(peak)));
            QVERIFY2(peak >= 0.45, qPrintable(QString::number(peak)));
            // Faded edges: no click at the start or end of a tone.
            QVERIFY2(std::abs(tone.constFirst()) <= 0.05 + quantum,
                     qPrintable(QString::number(tone.constFirst())));
            QVERIFY2(std::abs(tone.constLast()) <= 0.05 + quantum,
                     qPrintable(QString::number(tone.constLast())));
        }
    }
    // In stereo, both channels carry the same samples.
    if (channels == 2)
        QCOMPARE(channelValues(data, format, 0), channelValues(data, format, 1));
}

void TestPlatform::renderTonesEdgeCases() {
    // The format preferred for tones is 22050 Hz, mono, 16-bit; the wave header in
    // soundNeverBlocksOrHangs relies on this.
    const QAudioFormat format = TQtSound::preferredToneFormat();
    QCOMPARE(format.sampleRate(), 22050);
    QCOMPARE(format.channelCount(), 1);
    QCOMPARE(format.sampleFormat(), QAudioFormat::Int16);

    // An empty list, a zero or negative duration and an invalid format all give no data.
    QVERIFY(::renderTones({}, format).isEmpty());
    QVERIFY(::renderTones({{400, 0}}, format).isEmpty());
    QVERIFY(::renderTones({{400, -5}}, format).isEmpty());
    QVERIFY(::renderTones({{400, 25}}, QAudioFormat()).isEmpty());

    // 0 Hz is a pause of the given length.
    const QByteArray silence = ::renderTones({{0, 10}}, format);
    QCOMPARE(silence.size(), qsizetype(220 * 2));
    QCOMPARE(silence.count('\0'), silence.size());

    // A tone too short for a full fade still starts and ends quietly.
    const QList<double> blip = channelValues(::renderTones({{1000, 1}}, format), format);
    QCOMPARE(blip.size(), 22);
    QVERIFY(std::abs(blip.constFirst()) < 0.01);
    QVERIFY(std::abs(blip.constLast()) < 0.01);
}

// With or without an audio device: playing returns at once, ends by itself and
// never reports an error.
void TestPlatform::soundNeverBlocksOrHangs() {
    TQtSound sound;
    // Without a default output device nothing may start, so isPlaying must be false right after
    // the call.
    const bool hasDevice = !QMediaDevices::defaultAudioOutput().isNull();
    sound.playTones({{400, 25}, {430, 25}, {460, 25}});
    if (!hasDevice)
        QVERIFY(!sound.isPlaying());
    else
        qInfo() << "audio output" << QMediaDevices::defaultAudioOutput().description()
                << "playing:" << sound.isPlaying();
    // While the signal sounds a new one is ignored; either way it ends by itself.
    sound.playTones({{400, 25}});
    // The ten-second limit proves that playing ends by itself and is never left running.
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isPlaying(), 10000);

    // An empty tone list starts nothing.
    sound.playTones({});
    QVERIFY(!sound.isPlaying());

    // A real wave file of the arrival signal.
    const QAudioFormat format = TQtSound::preferredToneFormat();
    const QByteArray samples = ::renderTones({{400, 25}, {430, 25}, {460, 25}}, format);
    QFile wave(QDir(FDir.path()).filePath("signal.wav"));
    QVERIFY(wave.open(QIODevice::WriteOnly));
    // Writes a 44-byte PCM wave header: RIFF size 36 plus the data, a 16-byte fmt chunk with
    // format 1, one channel, the rate, a byte rate of rate × 2, block align 2 and 16 bits. It
    // matches the mono Int16 preferred format.
    QDataStream header(&wave);
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("RIFF", 4);
    header << quint32(36 + samples.size());
    header.writeRawData("WAVEfmt ", 8);
    header << quint32(16) << quint16(1) << quint16(1) << quint32(format.sampleRate())
           << quint32(format.sampleRate() * 2) << quint16(2) << quint16(16);
    header.writeRawData("data", 4);
    header << quint32(samples.size());
    header.writeRawData(samples.constData(), int(samples.size()));
    wave.close();
    sound.playFile(wave.fileName());
    sound.playFile(wave.fileName()); // replaces the one playing

    // A missing file, an empty name and a file that is not audio must each return without blocking
    // or reporting.
    sound.playFile(QDir(FDir.path()).filePath("missing.wav"));
    sound.playFile(QString());
    // A file that is no sound at all.
    QFile junk(QDir(FDir.path()).filePath("junk.wav"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a wave file");
    junk.close();
    sound.playFile(junk.fileName());
    // The short wait lets the player take up the last request before the idle check starts.
    QTest::qWait(50);
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isPlaying(), 10000);
}

// --- Single instance -------------------------------------------------------

void TestPlatform::singleInstanceShowRequest() {
    const QString path = QDir(FDir.path()).filePath("instance.sock");
    TLocalSocketSingleInstance first(path);
    QSignalSpy shown(&first, &TSingleInstance::showRequested);
    // The first instance becomes primary by listening at path.
    QVERIFY(first.tryBecomePrimary());
    QVERIFY(first.isPrimary());
    QVERIFY(first.tryBecomePrimary()); // asking again changes nothing

    TLocalSocketSingleInstance second(path);
    // The second finds the primary listening, so it stays secondary and can only send a request.
    QVERIFY(!second.tryBecomePrimary());
    QVERIFY(!second.isPrimary());
    QVERIFY(second.sendShowRequest());
    // QTRY spins the event loop in which the primary receives the request and emits showRequested.
    QTRY_COMPARE(shown.count(), 1);

    // A third start asks again.
    TLocalSocketSingleInstance third(path);
    QVERIFY(!third.tryBecomePrimary());
    QVERIFY(third.sendShowRequest());
    QTRY_COMPARE(shown.count(), 2);
}

void TestPlatform::singleInstanceIgnoresForeignRequests() {
    const QString path = QDir(FDir.path()).filePath("foreign.sock");
    TLocalSocketSingleInstance first(path);
    QSignalSpy shown(&first, &TSingleInstance::showRequested);
    QVERIFY(first.tryBecomePrimary());

    // A line the primary does not know, 200 bytes without a line end and a bare "SHOW" without a
    // line end; none may count as a request.
    for (const QByteArray& junk : {QByteArray("HELLO\n"), QByteArray(200, 'x'), QByteArray("SHOW")}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        QVERIFY(socket.waitForConnected(2000));
        socket.write(junk);
        QVERIFY(socket.waitForBytesWritten(2000));
        socket.disconnectFromServer();
    }
    // A real request after the junk: exactly one signal, and only for it.
    TLocalSocketSingleInstance second(path);
    QVERIFY(second.sendShowRequest());
    QTRY_COMPARE(shown.count(), 1);
    // The extra wait would catch a late second signal caused by the junk.
    QTest::qWait(50);
    QCOMPARE(shown.count(), 1);
}

void TestPlatform::singleInstanceStaleSocket_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("socket file with nobody listening") << 0;
    QTest::newRow("socket of a killed process") << 1;
    QTest::newRow("plain file at the path") << 2;
    QTest::newRow("folder at the path") << 3;
}

void TestPlatform::singleInstanceStaleSocket() {
    QFETCH(int, kind);
    // Each kind gets its own path, so leftovers of one row cannot affect the next.
    const QString path = QDir(FDir.path()).filePath(QStringLiteral("stale%1.sock").arg(kind));
    switch (kind) {
    case 0:
        QVERIFY(leaveDeadSocket(path));
        break;
    case 1:
        QVERIFY(leaveSocketOfKilledProcess(path));
        break;
    case 2: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    default:
        QVERIFY(QDir().mkdir(path));
        break;
    }
    // Proves the leftover really exists, so tryBecomePrimary below must replace it rather than
    // find an empty path.
    QVERIFY(QFileInfo::exists(path));

    TLocalSocketSingleInstance instance(path);
    QSignalSpy shown(&instance, &TSingleInstance::showRequested);
    QVERIFY(instance.tryBecomePrimary());
    // And it really serves: a later start reaches it.
    TLocalSocketSingleInstance later(path);
    QVERIFY(!later.tryBecomePrimary());
    QVERIFY(later.sendShowRequest());
    QTRY_COMPARE(shown.count(), 1);
}

void TestPlatform::singleInstanceSocketIsPrivate() {
    const QString path = QDir(FDir.path()).filePath("private.sock");
    {
        TLocalSocketSingleInstance instance(path);
        QVERIFY(instance.tryBecomePrimary());
        // The owner may write, and group and others may neither read nor write.
        const QFileDevice::Permissions perms = QFileInfo(path).permissions();
        QVERIFY(perms & QFileDevice::WriteOwner);
        QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }
    // The primary instance removes its socket when it ends; the next start is primary.
    QVERIFY(!QFileInfo::exists(path));
    TLocalSocketSingleInstance next(path);
    QVERIFY(next.tryBecomePrimary());
}

void TestPlatform::singleInstanceHandOver_data() {
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("error");
    QTest::newRow("sent") << true << true << QString();
    QTest::newRow("not sent, with the reasons") << true << false
                                                << QStringLiteral("Nachricht an PC1 nicht gesendet.\nZweite Zeile.");
    QTest::newRow("an instance that takes no messages")
        << false << false << QStringLiteral("Die laufende Instanz nimmt keine Nachrichten an.");
}

void TestPlatform::singleInstanceHandOver() {
    QFETCH(bool, handler);
    QFETCH(bool, sent);
    QFETCH(QString, error);
    const QString path = QDir(FDir.path()).filePath("handover.sock");

    // Nobody runs: nothing is handed over, and the script sends by itself.
    {
        // Scoped so the script's instance is gone before the primary is created.
        TLocalSocketSingleInstance script(path);
        QVERIFY(!script.otherInstanceRuns());
        // No value means there was nobody to hand the message to.
        QVERIFY(!script.handOverMessage("PC1", "Hallo").has_value());
    }

    TLocalSocketSingleInstance first(path);
    QVERIFY(first.tryBecomePrimary());
    QVERIFY(!first.otherInstanceRuns());
    QByteArray gotRecipient;
    QByteArray gotText;
    if (handler) {
        // The handler runs on the main thread, in the event loop that QTRY spins below, and it
        // writes the captured locals there.
        first.setMessageHandler([&](const QByteArray& recipient, const QByteArray& text) {
            gotRecipient = recipient;
            gotText = text;
            return TSingleInstance::TMessageReply{sent, error};
        });
    }
    // Windows-1252 bytes with an umlaut and a line break, and the largest text.
    const QByteArray text = "Gr\xfc\xdf" "e\r\n" + QByteArray(8092, 'x');
    std::optional<TSingleInstance::TMessageReply> answer;
    bool otherRuns = false;
    std::atomic<bool> done = false;
    // The script waits for the answer; the instance answers from its event loop.
    std::thread script([&] {
        TLocalSocketSingleInstance second(path);
        otherRuns = second.otherInstanceRuns();
        answer = second.handOverMessage("PC1, <Team>", text);
        done = true;
    });
    // done is atomic because the main thread polls it; answer and otherRuns are read only after
    // join, which orders those writes before the reads.
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    script.join();

    QVERIFY(otherRuns);
    QVERIFY(answer.has_value());
    QCOMPARE(answer->sent, sent);
    QCOMPARE(answer->error, error);
    if (handler) {
        // A recipient with a comma and angle brackets arrives unchanged.
        QCOMPARE(gotRecipient, QByteArray("PC1, <Team>"));
        QCOMPARE(gotText, text);
    }
}

void TestPlatform::singleInstanceHandOverWithoutAnswer() {
    // Something listens but closes without an answer (an instance that does not
    // know the request): the message counts as not sent.
    const QString path = QDir(FDir.path()).filePath("mute.sock");
    QLocalServer mute;
    QVERIFY(mute.listen(path));
    // Every pending connection is aborted at once, so the client sees the connection close with no
    // reply.
    connect(&mute, &QLocalServer::newConnection, &mute, [&mute] {
        while (QLocalSocket* client = mute.nextPendingConnection())
            client->abort();
    });
    std::optional<TSingleInstance::TMessageReply> answer;
    std::atomic<bool> done = false;
    std::thread script([&] {
        TLocalSocketSingleInstance second(path);
        answer = second.handOverMessage("PC1", "Hallo");
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    script.join();
    QVERIFY(answer.has_value());
    QVERIFY(!answer->sent);
    // The message must say that no answer came.
    QVERIFY(answer->error.contains(QStringLiteral("nicht geantwortet")));
}

void TestPlatform::singleInstanceDefaultPath() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The case needs XDG_RUNTIME_DIR in its environment.
    QVERIFY(!runtime.isEmpty());
    QCOMPARE(TLocalSocketSingleInstance::defaultSocketPath(),
             QDir(QString::fromLocal8Bit(runtime)).filePath("PALAVERO.MUTEX"));
    TLocalSocketSingleInstance instance;
    QCOMPARE(instance.socketPath(), TLocalSocketSingleInstance::defaultSocketPath());

    // Without a runtime folder: a private folder of the user's in the temporary
    // folder; when another has taken its name, one in the home.
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const QByteArray oldHome = qgetenv("HOME");
    // TMPDIR and HOME are pointed into a temporary folder, and XDG_RUNTIME_DIR is removed, so the
    // fallbacks are taken and stay inside it.
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath(QStringLiteral("tmp"))));
    qputenv("HOME", QFile::encodeName(tmp.filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("home"))));
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = tmp.filePath(QStringLiteral("tmp/palavero-%1").arg(::getuid()));
    // Made by the user with a loose mode: tightened.
    QVERIFY(QDir().mkdir(folder));
    // 0x7777 sets every read, write and execute flag of QFileDevice for owner, user, group and
    // others; 0x0077 below masks the group and others flags.
    QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    const QString fallback = TLocalSocketSingleInstance::defaultSocketPath();
    QCOMPARE(fallback, QDir(folder).filePath(QStringLiteral("PALAVERO.MUTEX")));
    // The existing folder is kept but its group and others rights are removed.
    QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFileDevice::Permissions());
    // A file squats the name: the home holds the folder.
    QVERIFY(QDir(folder).removeRecursively());
    {
        // A plain file at the folder's name makes the temporary-folder fallback unusable.
        QFile squatter(folder);
        QVERIFY(squatter.open(QIODevice::WriteOnly));
    }
    const QString home = TLocalSocketSingleInstance::defaultSocketPath();
    // The environment is restored before the comparisons, because a failing QCOMPARE returns and
    // would otherwise leave it changed for later cases.
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TMPDIR", oldTmp);
    qputenv("HOME", oldHome);
    QCOMPARE(home, tmp.filePath(QStringLiteral("home/.cache/palavero-%1/PALAVERO.MUTEX").arg(::getuid())));
    // The folder holding the home fallback is private as well.
    QCOMPARE(QFileInfo(QFileInfo(home).path()).permissions() & 0x0077, QFileDevice::Permissions());
}

// --- Termination signals ---------------------------------------------------

void TestPlatform::terminationSignals_data() {
    // raise sends to the calling thread and kill to the whole process; both ways must be caught.
    QTest::addColumn<int>("signo");
    QTest::addColumn<bool>("byKill");
    QTest::newRow("SIGTERM raised") << int(SIGTERM) << false;
    QTest::newRow("SIGINT raised") << int(SIGINT) << false;
    QTest::newRow("SIGHUP by kill") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM by kill") << int(SIGTERM) << true;
}

void TestPlatform::terminationSignals() {
    QFETCH(int, signo);
    QFETCH(bool, byKill);
    // Named signals_ because signals is a Qt macro.
    TUnixTerminationSignals signals_;
    QVERIFY(signals_.isActive());
    QSignalSpy requested(&signals_, &TTerminationSignals::terminationRequested);
    if (byKill)
        QCOMPARE(::kill(::getpid(), signo), 0);
    else
        QCOMPARE(::raise(signo), 0);
    // The process lives on and hears of it on its own thread.
    QTRY_COMPARE(requested.count(), 1);
    // The signal carries the number of the signal that came in.
    QCOMPARE(requested.constFirst().constFirst().toInt(), signo);

    // Two in a row give two requests.
    ::raise(signo);
    ::raise(signo);
    // Two signals in a row give two more requests, three in all; neither is merged into the other.
    QTRY_COMPARE(requested.count(), 3);
}

void TestPlatform::terminationSignalsRestorePreviousHandlers() {
    // A counting handler is installed for SIGHUP first and the earlier disposition kept in saved,
    // so the case can see what is restored later.
    struct sigaction counting = {};
    counting.sa_handler = CountingHandler;
    sigemptyset(&counting.sa_mask);
    struct sigaction saved = {};
    QCOMPARE(::sigaction(SIGHUP, &counting, &saved), 0);
    gPreviousHandlerCalls = 0;
    {
        // This object takes over SIGHUP from the counting handler.
        TUnixTerminationSignals signals_;
        QSignalSpy requested(&signals_, &TTerminationSignals::terminationRequested);
        // Only one object may own the handlers; a second stays inactive.
        TUnixTerminationSignals second;
        QVERIFY(!second.isActive());
        ::raise(SIGHUP);
        // While the object owns SIGHUP the earlier handler is not called.
        QTRY_COMPARE(requested.count(), 1);
        QCOMPARE(int(gPreviousHandlerCalls), 0);
    }
    ::raise(SIGHUP);
    // After destruction the counting handler is back; raise returns only after a handler has run,
    // so the count can be compared at once.
    QCOMPARE(int(gPreviousHandlerCalls), 1);
    ::sigaction(SIGHUP, &saved, nullptr);

    // After the first object is gone a new one takes over again.
    TUnixTerminationSignals again;
    QVERIFY(again.isActive());
}

// --- Session monitor -------------------------------------------------------

bool TestPlatform::startFakeLogind(const QStringList& args) {
    // Any earlier fake is stopped first, so only one owns the login1 name on the bus.
    stopFakeLogind();
    FFakeLogind = std::make_unique<QProcess>();
    FFakeLogind->setProgram(QStringLiteral(FAKELOGIND_PATH));
    FFakeLogind->setArguments(args);
    // The fake's standard error appears in the test output, and standard output stays readable for
    // its "ready" and "done" lines.
    FFakeLogind->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FFakeLogind->start();
    if (!FFakeLogind->waitForStarted(5000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Waits up to 10 s, in 200 ms steps, for the fake's first line.
    while (!FFakeLogind->canReadLine() && FFakeLogind->state() == QProcess::Running &&
           timer.elapsed() < 10000)
        FFakeLogind->waitForReadyRead(200);
    // True only if that first line is "ready".
    return FFakeLogind->canReadLine() && FFakeLogind->readLine().trimmed() == "ready";
}

void TestPlatform::stopFakeLogind() {
    if (!FFakeLogind)
        return;
    if (FFakeLogind->state() != QProcess::NotRunning) {
        // "quit" on standard input asks the fake to end; it is killed if it is still running after
        // 5 s.
        FFakeLogind->write("quit\n");
        if (!FFakeLogind->waitForFinished(5000)) {
            FFakeLogind->kill();
            FFakeLogind->waitForFinished(5000);
        }
    }
    FFakeLogind.reset();
}

QDBusMessage TestPlatform::emitCommand(const QString& command) {
    // Calls Emit on the fake's object under the login1 name; the fake turns the command into the
    // matching signals or answers InvalidArgs.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/palavero/test/FakeLogind"),
        QStringLiteral("org.palavero.test.FakeLogind"), QStringLiteral("Emit"));
    call << command;
    // The same connection as the monitor's, so its subscriptions are in place first.
    return QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
}

bool TestPlatform::emitAndSettle(TLogindSessionMonitor&, TMonitorSpies& spies, const QString& command,
                                 const QString& expected) {
    // The sentinel is "shutdown", seen as sessionEnding, unless sessionEnding is itself expected;
    // then "sleep 1", seen as suspending, is used. The monitor argument is not used.
    const bool sentinelIsShutdown = expected != QLatin1String("sessionEnding");
    const QString sentinel = sentinelIsShutdown ? QStringLiteral("shutdown") : QStringLiteral("sleep 1");
    const QString sentinelSignal =
        sentinelIsShutdown ? QStringLiteral("sessionEnding") : QStringLiteral("suspending");
    // The sentinel signal's count before the commands; a rise past it marks the end.
    const int before = spies.count(sentinelSignal);
    if (emitCommand(command).type() != QDBusMessage::ReplyMessage)
        return false;
    if (emitCommand(sentinel).type() != QDBusMessage::ReplyMessage)
        return false;
    // Signals of one sender arrive in order: after the sentinel's, all is there.
    QElapsedTimer timer;
    timer.start();
    // qWait spins the event loop for up to 10 s. For "lock", as soon as sessionEnding rises from 0
    // to 1, the sessionLocked that the command caused has been delivered too.
    while (spies.count(sentinelSignal) == before && timer.elapsed() < 10000)
        QTest::qWait(10);
    return spies.count(sentinelSignal) > before;
}

void TestPlatform::sessionEvents_data() {
    // Each row is a fake-logind command and the single monitor signal it must produce.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lock") << "lock"
                          << "sessionLocked";
    QTest::newRow("unlock") << "unlock"
                            << "sessionUnlocked";
    QTest::newRow("LockedHint true") << "lockedhint 1"
                                     << "sessionLocked";
    QTest::newRow("LockedHint false") << "lockedhint 0"
                                      << "sessionUnlocked";
    QTest::newRow("console disconnected") << "active 0"
                                          << "consoleDisconnected";
    QTest::newRow("console connected") << "active 1"
                                       << "consoleConnected";
    QTest::newRow("suspend") << "sleep 1"
                             << "suspending";
    QTest::newRow("resume") << "sleep 0"
                            << "resumed";
    QTest::newRow("shutdown") << "shutdown"
                              << "sessionEnding";
}

void TestPlatform::sessionEvents() {
    QFETCH(QString, command);
    QFETCH(QString, expected);
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    // Each row starts its own fake logind.
    QVERIFY(startFakeLogind());

    TLogindSessionMonitor monitor;
    QVERIFY(monitor.isAvailable());
    QTRY_VERIFY_WITH_TIMEOUT(monitor.isLookupFinished(), 10000);
    QVERIFY(monitor.hasSession());
    // The fake places this process in session 31 and finds it through the process id.
    QCOMPARE(monitor.sessionPath(), QStringLiteral("/org/freedesktop/login1/session/_31"));

    TMonitorSpies spies(&monitor);
    QVERIFY(emitAndSettle(monitor, spies, command, expected));
    QVERIFY2(spies.count(expected) == 1, qPrintable(spies.fired()));
    // Nothing else fired besides the sentinel.
    int others = 0;
    for (const auto& [name, spy] : spies.spies)
        if (name != expected)
            others += int(spy->count());
    // Exactly one other signal may fire, the sentinel's: sessionEnding for most rows, suspending
    // for the shutdown row.
    QVERIFY2(others == 1, qPrintable(spies.fired()));
}

void TestPlatform::sessionEventsFromStandardInput() {
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    QVERIFY(startFakeLogind());
    TLogindSessionMonitor monitor;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.isLookupFinished(), 10000);
    QVERIFY(monitor.hasSession());
    // Make sure the subscriptions have reached the bus before the fake speaks on its own.
    TMonitorSpies spies(&monitor);
    // One full command with a sentinel has passed through the bus, so the monitor's subscriptions
    // are in place before the fake acts on its own.
    QVERIFY(emitAndSettle(monitor, spies, QStringLiteral("unlock"), QStringLiteral("sessionUnlocked")));

    // Three lines on the fake's standard input, the last one a command it does not know.
    FFakeLogind->write("lock\nactive 0\nbogus\n");
    // consoleDisconnected follows lock in the same stream, so once it is seen, sessionLocked is
    // there too.
    QTRY_COMPARE_WITH_TIMEOUT(spies.count("consoleDisconnected"), 1, 10000);
    QCOMPARE(spies.count("sessionLocked"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(FFakeLogind->canReadLine(), 10000);
    // The fake acknowledges the first command on its standard output.
    QCOMPARE(FFakeLogind->readLine().trimmed(), QByteArray("done lock"));
}

void TestPlatform::lockReportedOnce_data() {
    QTest::addColumn<QStringList>("steps");
    // Per step: "locked" or "unlocked" for a new report, "" for none.
    QTest::addColumn<QStringList>("reports");
    // The lock comes first from logind's signal; the LockedHint that follows repeats it and must
    // stay silent.
    QTest::newRow("logind signal, then LockedHint")
        << QStringList{"lock", "lockedhint 1", "unlock", "lockedhint 0"}
        << QStringList{"locked", "", "unlocked", ""};
    QTest::newRow("LockedHint, then the screen saver")
        << QStringList{"lockedhint 1", "saver 1", "saver 0", "lockedhint 0"}
        << QStringList{"locked", "", "unlocked", ""};
    QTest::newRow("the screen saver alone, told twice")
        << QStringList{"saver 1", "saver 1", "saver 0", "saver 0", "saver 1"}
        << QStringList{"locked", "", "unlocked", "", "locked"};
    // Every source repeats the state after the first has reported it; only a change of state is
    // reported.
    QTest::newRow("all three sources")
        << QStringList{"saver 1", "lock", "lockedhint 1", "unlock", "saver 0", "lockedhint 0", "lockedhint 1"}
        << QStringList{"locked", "", "", "unlocked", "", "", "locked"};
}

// Logind's Lock/Unlock, the session's LockedHint and the session bus's screen
// saver tell of one lock; the monitor reports each lock and unlock once.
void TestPlatform::lockReportedOnce() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, reports);
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    QVERIFY(startFakeLogind());
    // The screen saver on a connection of its own; the private bus serves as session bus too.
    const QString name = QStringLiteral("screensaver-signals");
    // The screen saver lives on its own connection to the private bus, which the monitor is given
    // as its session bus too.
    QDBusConnection saverBus =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), name);
    TScreenSaverService desktop;
    QVERIFY(saverBus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &desktop,
                                    QDBusConnection::ExportAllSignals));
    QVERIFY(saverBus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    {
        TLogindSessionMonitor monitor(QDBusConnection::systemBus(), QDBusConnection::systemBus());
        QTRY_VERIFY_WITH_TIMEOUT(monitor.isLookupFinished(), 10000);
        QVERIFY(monitor.hasSession());
        // A call on the monitor's connection: its subscriptions have reached the bus.
        QVERIFY(QDBusConnection::systemBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.ScreenSaver")));
        TMonitorSpies spies(&monitor);
        int locked = 0;
        int unlocked = 0;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps.at(i);
            // The expected totals grow by one for each step that must report.
            locked += reports.at(i) == QLatin1String("locked");
            unlocked += reports.at(i) == QLatin1String("unlocked");
            // Screen-saver steps do not pass through the fake, so no sentinel exists: the test
            // polls for the expected counts and then waits for a report that must not come.
            if (step.startsWith(QLatin1String("saver "))) {
                Q_EMIT desktop.ActiveChanged(step.endsWith(QLatin1Char('1')));
                QTRY_VERIFY2_WITH_TIMEOUT(spies.count("sessionLocked") == locked &&
                                              spies.count("sessionUnlocked") == unlocked,
                                          qPrintable(step + QLatin1String(": ") + spies.fired()), 10000);
                QTest::qWait(100); // time for a second report that must not come
            } else {
                // "sessionLocked" only picks shutdown as the sentinel; the counts are compared
                // below.
                QVERIFY(emitAndSettle(monitor, spies, step, QStringLiteral("sessionLocked")));
            }
            QVERIFY2(spies.count("sessionLocked") == locked && spies.count("sessionUnlocked") == unlocked,
                     qPrintable(step + QLatin1String(": ") + spies.fired()));
        }
    }
    // Unregistered only after the monitor is gone, so no change of the name owner reaches the
    // monitor.
    saverBus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    QDBusConnection::disconnectFromBus(name);
}

void TestPlatform::fakeLogindRejectsUnknownCommands() {
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    QVERIFY(startFakeLogind());
    // An unknown word, an out-of-range value, an extra argument, a missing argument and an empty
    // command.
    for (const QString& bad : {QStringLiteral("dance"), QStringLiteral("sleep 2"), QStringLiteral("lock now"),
                               QStringLiteral("lockedhint"), QStringLiteral("")}) {
        const QDBusMessage reply = emitCommand(bad);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    }
    // After the rejected commands, the fake still answers a valid one.
    QCOMPARE(emitCommand(QStringLiteral("lock")).type(), QDBusMessage::ReplyMessage);
}

// When the process is outside any session, $XDG_SESSION_ID names the session.
void TestPlatform::sessionFoundThroughSessionId() {
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    // With this flag the fake finds no session for this process, so the monitor must fall back to
    // $XDG_SESSION_ID.
    QVERIFY(startFakeLogind({QStringLiteral("--no-session-by-pid")}));
    const QByteArray saved = qgetenv("XDG_SESSION_ID");
    // Set before the monitor is built and restored once the lookup is done, because the lookup
    // reads the variable.
    qputenv("XDG_SESSION_ID", "31");
    TLogindSessionMonitor monitor;
    QSignalSpy finished(&monitor, &TLogindSessionMonitor::lookupFinished);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.isLookupFinished(), 10000);
    saved.isNull() ? qunsetenv("XDG_SESSION_ID") : qputenv("XDG_SESSION_ID", saved);
    QVERIFY(monitor.hasSession());
    // lookupFinished comes once, with true for a session found.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.constFirst().constFirst().toBool(), true);

    TMonitorSpies spies(&monitor);
    QVERIFY(emitAndSettle(monitor, spies, QStringLiteral("lock"), QStringLiteral("sessionLocked")));
    QCOMPARE(spies.count("sessionLocked"), 1);
}

// Without the own session, suspend, resume and shutdown still arrive.
void TestPlatform::powerEventsWithoutSession() {
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    QVERIFY(startFakeLogind({QStringLiteral("--no-session-by-pid")}));
    const QByteArray saved = qgetenv("XDG_SESSION_ID");
    // Under this flag, lookup by process id finds nothing either.
    qputenv("XDG_SESSION_ID", "99"); // a session logind does not know
    TLogindSessionMonitor monitor;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.isLookupFinished(), 10000);
    saved.isNull() ? qunsetenv("XDG_SESSION_ID") : qputenv("XDG_SESSION_ID", saved);
    QVERIFY(monitor.isAvailable());
    QVERIFY(!monitor.hasSession());

    TMonitorSpies spies(&monitor);
    QVERIFY(emitAndSettle(monitor, spies, QStringLiteral("lock"), QStringLiteral("sessionLocked")));
    QVERIFY(emitAndSettle(monitor, spies, QStringLiteral("sleep 1"), QStringLiteral("suspending")));
    QVERIFY(emitAndSettle(monitor, spies, QStringLiteral("sleep 0"), QStringLiteral("resumed")));
    // The lock belongs to a session the monitor did not find, so it is not reported.
    QCOMPARE(spies.count("sessionLocked"), 0);
    QCOMPARE(spies.count("suspending"), 1);
    QCOMPARE(spies.count("resumed"), 1);
    // Each of the three emitAndSettle calls used shutdown as its sentinel.
    QCOMPARE(spies.count("sessionEnding"), 3); // the sentinels
}

void TestPlatform::unavailableWithoutLogind() {
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    // With the fake stopped, the login1 name has no owner on the bus.
    stopFakeLogind();
    TLogindSessionMonitor monitor;
    QVERIFY(!monitor.isAvailable());
    // Without logind the lookup counts as done at once; no waiting is needed.
    QVERIFY(monitor.isLookupFinished());
    QVERIFY(!monitor.hasSession());
}

void TestPlatform::unavailableOnUnreachableBus() {
    const QString address = QStringLiteral("unix:path=") + QDir(FDir.path()).filePath("nobody-here");
    // Nobody listens at this path, so the named connection is never made.
    const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("unreachable"));
    QVERIFY(!bus.isConnected());
    {
        TLogindSessionMonitor monitor(bus, bus);
        TMonitorSpies spies(&monitor);
        QVERIFY(!monitor.isAvailable());
        QVERIFY(monitor.isLookupFinished());
        // Lets any queued signal arrive before fired() is checked, so none was merely pending.
        QCoreApplication::processEvents();
        QCOMPARE(spies.fired(), QString());
    }
    {
        // Without a session bus the next way is tried at once.
        TDBusScreenSaver saver(bus, TDBusScreenSaver::desktopServices().first());
        QList<bool> results;
        // The callback runs inside start with false, so the result can be compared without
        // waiting.
        saver.start([&results](bool started) { results << started; });
        QCOMPARE(results, QList<bool>{false});
    }
    // Drops the named connection left behind by connectToBus.
    QDBusConnection::disconnectFromBus(QStringLiteral("unreachable"));
}

namespace {
bool audioIsMapped() {
    // The process's memory map lists loaded libraries; Qt Multimedia appearing there is what this
    // case takes as the module having loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}
} // namespace

// The audio module is loaded by the first sound, not before; playing through
// it returns at once, with or without an audio device.
void TestPlatform::soundModuleLoadedOnFirstSound() {
    // SOUND_MODULE_DIR comes from the build and points at the built module.
    TLazySound sound({QStringLiteral(SOUND_MODULE_DIR)});
    QVERIFY(!sound.isLoaded());
    QVERIFY(!sound.isPlaying());
    sound.playTones({});
    sound.playFile(QString());
    // Calls with nothing to play leave the module unloaded.
    QVERIFY(!sound.isLoaded()); // nothing to play: nothing loaded
    QElapsedTimer clock;
    clock.start();
    sound.playTones({{400, 25}, {430, 25}, {460, 25}});
    QVERIFY(sound.isLoaded());
    QVERIFY(audioIsMapped());
    sound.playFile(QDir(FDir.path()).filePath(QStringLiteral("missing.wav")));
    // Loading the module and starting both calls must take less than 2 s.
    QVERIFY(clock.elapsed() < 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!sound.isPlaying(), 5000);
}

// The module is found from the program's own folder, wherever the program
// was installed or unpacked: in a build tree beside it, in an installation in
// lib/palavero beside bin/.
void TestPlatform::soundModuleFoundBesideTheExecutable_data() {
    QTest::addColumn<QString>("executableFolder");
    QTest::addColumn<QString>("moduleFolder");
    QTest::newRow("build tree") << "build" << "build";
    QTest::newRow("installed under /usr") << "usr/bin" << "usr/lib/palavero";
    QTest::newRow("unpacked package") << "unpacked/usr/bin" << "unpacked/usr/lib/palavero";
    QTest::newRow("another prefix") << "opt/pv/bin" << "opt/pv/lib/palavero";
}

void TestPlatform::soundModuleFoundBesideTheExecutable() {
    QFETCH(QString, executableFolder);
    QFETCH(QString, moduleFolder);
    QTemporaryDir root;
    const QDir tree(root.path());
    // Builds the layout of the row under a temporary root, e.g. opt/pv/bin for the program and
    // opt/pv/lib/palavero for the module.
    QVERIFY(tree.mkpath(executableFolder) && tree.mkpath(moduleFolder));
    QVERIFY(QFile::copy(QDir(QStringLiteral(SOUND_MODULE_DIR)).filePath(QStringLiteral("palavero-sound.so")),
                        QDir(tree.filePath(moduleFolder)).filePath(QStringLiteral("palavero-sound.so"))));
    // foldersBeside yields the candidate folders for a program folder; the module loading shows
    // that the row's module folder is among them.
    TLazySound sound(TLazySound::foldersBeside(tree.filePath(executableFolder)));
    sound.playTones({{400, 25}});
    QVERIFY(sound.isLoaded());
}

void TestPlatform::soundModuleMissingStaysSilent() {
    // ignoreMessage also fails the case if this warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the audio module palavero-sound is missing")));
    // FDir has no module beside it, so loading fails.
    TLazySound sound(TLazySound::foldersBeside(FDir.path()));
    QStringList reports;
    sound.setUnavailableReport([&reports](const QString& text) { reports << text; });
    sound.playTones({{400, 25}});
    sound.playTones({{400, 25}}); // tried once, reported once
    sound.playFile(QDir(FDir.path()).filePath(QStringLiteral("signal.wav")));
    QVERIFY(!sound.isLoaded());
    QVERIFY(!sound.isPlaying());
    // Two tone requests and one file request give a single report.
    QCOMPARE(reports, QStringList{QStringLiteral("Kein Ton: Audiomodul fehlt")});
}

// ---------------------------------------------------------------- desktop

void TestPlatform::utf8CopyOfAText() {
    // The log is Windows-1252; the copy for the viewer is UTF-8, the user's
    // alone, and replaces an earlier one. Pieces of a large text convert alike.
    QTemporaryDir dir;
    // The file name of the copy is this name with ".txt" appended.
    const QString log = dir.filePath(QStringLiteral("Palavero.Log"));
    // Split after \xdf so the hex escape ends there. The line is 31 bytes, with 0x80 and 0x85
    // becoming the € and … of the UTF-8 line below.
    const QByteArray line = "Nachricht von B\xfcro: Gr\xfc\xdf" "e \x80 \x85\r\n";
    // 3 MiB / 31 bytes = 101475 whole lines, 3145725 bytes, so the conversion must handle a large
    // input.
    const QByteArray text = line.repeated(3 * 1024 * 1024 / line.size());
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const QString folder = dir.filePath(QStringLiteral("run"));
    // The folder "run" does not exist yet when the copy is asked for.
    const QString copy = TQtDesktop::writeUtf8Copy(log, folder);
    QCOMPARE(copy, folder + QStringLiteral("/Palavero.Log.txt"));
    QFile written(copy);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray utf8 = QStringLiteral("Nachricht von Büro: Grüße € …\r\n").toUtf8();
    QCOMPARE(written.readAll(), utf8.repeated(text.size() / line.size()));
    // Neither group nor others may read the copy.
    QCOMPARE(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("kurz");
    file.close();
    // A second copy goes to the same path, and the shorter content below shows the old copy was
    // replaced as a whole, not just overwritten at its start.
    QCOMPARE(TQtDesktop::writeUtf8Copy(log, folder), copy);
    written.close();
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("kurz"));
    // A text that cannot be read has no copy.
    QCOMPARE(TQtDesktop::writeUtf8Copy(dir.filePath(QStringLiteral("fehlt")), folder), QString());
}

// ---------------------------------------------------------------- datagrams

namespace {
std::vector<TReceivedDatagram> datagrams(std::initializer_list<QByteArray> texts,
                                         const TIpAddress& sender = TIpAddress::localhost()) {
    // All datagrams come from one sender, localhost unless one is given.
    std::vector<TReceivedDatagram> out;
    for (const QByteArray& text : texts)
        out.push_back({text, sender});
    return out;
}

// Datagrams "<letter><n>" from senders 10.0.0.<letter - 'a' + 1>.
std::vector<TReceivedDatagram> fromSenders(std::initializer_list<QByteArray> texts) {
    std::vector<TReceivedDatagram> out;
    for (const QByteArray& text : texts)
        out.push_back({text, TIpAddress(0x0A000001u + quint32(text.at(0) - 'a'))});
    return out;
}

QList<QByteArray> takeAll(TDatagramQueue& queue) {
    QList<QByteArray> out;
    TReceivedDatagram d;
    // Drains in the order take serves.
    while (queue.take(d))
        out << d.bytes;
    return out;
}
} // namespace

void TestPlatform::datagramQueueBoundedByMemory() {
    // Room for three datagrams of 100 bytes from one sender.
    const qsizetype room = 3 * (100 + TDatagramQueue::kOverhead) + TDatagramQueue::kLaneOverhead;
    TDatagramQueue queue(room, room);
    const QByteArray a(100, 'a'), b(100, 'b'), c(100, 'c'), d(100, 'd'), e(10, 'e');
    auto batch = datagrams({a, b, c, d});
    // append empties the batch, taking the dropped datagrams as well as the stored ones.
    queue.append(batch);
    QVERIFY(batch.empty());
    // The fourth does not fit: three are stored, one is counted as dropped, and the bytes reach
    // the limit exactly.
    QCOMPARE(queue.size(), 3);
    QCOMPARE(queue.dropped(), 1u);
    QCOMPARE(queue.bytes(), queue.limit());

    // Taking one makes room for one again: here a small one, then no more.
    TReceivedDatagram first;
    QVERIFY(queue.take(first));
    QCOMPARE(first.bytes, a);
    QCOMPARE(first.sender, TIpAddress::localhost());
    batch = datagrams({e, d});
    queue.append(batch);
    // Taking a freed 100 + kOverhead; e took 10 + kOverhead of it, leaving 90 bytes, too little
    // for d, so d is dropped.
    QCOMPARE(queue.dropped(), 2u);
    QVERIFY(queue.take(first));
    batch = datagrams({d});
    queue.append(batch);
    // Taking b freed another 100 + kOverhead, enough for d.
    QCOMPARE(queue.dropped(), 2u);
    QCOMPARE(takeAll(queue), (QList<QByteArray>{c, e, d}));
    // Back at zero: once the lane is empty, its overhead is released too.
    QCOMPARE(queue.bytes(), 0);

    batch = datagrams({a, b});
    queue.append(batch);
    queue.clear();
    QCOMPARE(queue.size(), 0);
    QCOMPARE(queue.bytes(), 0);
    // clear drops what waits but keeps the count of dropped datagrams.
    QCOMPARE(queue.dropped(), 2u); // the count is kept
}

void TestPlatform::datagramQueueServesSendersInTurn() {
    TDatagramQueue queue;
    QSignalSpy arrived(&queue, &TDatagramQueue::arrived);
    // A floods, B and C send a little: each sender's datagrams in order, the
    // senders in turn, a newcomer at the end of the round.
    auto batch = fromSenders({"a1", "a2", "a3", "a4", "b1", "a5", "b2", "c1"});
    // The lanes are a (a1 to a5), b (b1, b2) and c (c1), in order of first arrival.
    queue.append(batch);
    QCOMPARE(queue.size(), 8);
    TReceivedDatagram d;
    QVERIFY(queue.take(d));
    QCOMPARE(d.bytes, QByteArray("a1"));
    QCOMPARE(d.sender, TIpAddress(0x0A000001u));
    batch = fromSenders({"a6", "d1"});
    queue.append(batch);
    // After a1 the round goes on to b and c, then back to a; d joins at the end of the round.
    // Emptied lanes leave it, so once c and b are done, only a remains for a3 to a6.
    QCOMPARE(takeAll(queue), (QList<QByteArray>{"b1", "c1", "a2", "d1", "b2", "a3", "a4", "a5", "a6"}));
    QCOMPARE(queue.bytes(), 0);
    QCOMPARE(queue.dropped(), 0u);
    // A single announcement, because the consumer never found the queue empty between the appends.
    QCOMPARE(arrived.count(), 1);
}

void TestPlatform::datagramQueueGivesEachSenderAShare() {
    // A sender that has filled its share loses its newest datagrams; the
    // others still find room, and the whole queue stays bounded.
    const qsizetype each = 100 + TDatagramQueue::kOverhead;
    // Each lane holds two 100-byte datagrams; the whole queue holds two full lanes and one more
    // datagram, though without room for a third lane's overhead.
    const qsizetype lane = 2 * each + TDatagramQueue::kLaneOverhead;
    TDatagramQueue queue(2 * lane + each, lane);
    QCOMPARE(queue.laneLimit(), lane);
    const QByteArray a(100, 'a'), b(100, 'b'), c(100, 'c');
    auto batch = fromSenders({a, a, a, a, b, a, b, b, c});
    queue.append(batch);
    // a's third to fifth and b's third are past their shares; c finds the queue full.
    QCOMPARE(queue.dropped(), 5u);
    QCOMPARE(queue.size(), 4);
    QCOMPARE(takeAll(queue), (QList<QByteArray>{a, b, a, b}));
    QCOMPARE(queue.bytes(), 0);
    batch = fromSenders({c});
    queue.append(batch);
    // With the queue empty again, c finds room.
    QCOMPARE(queue.size(), 1);

    // A quarter of the limit when no share is given.
    QCOMPARE(TDatagramQueue().laneLimit(), TDatagramQueue::kDefaultLimit / 4);
}

void TestPlatform::datagramQueueLeavesOutIgnoredSenders() {
    TDatagramQueue queue;
    QSignalSpy arrived(&queue, &TDatagramQueue::arrived);
    queue.setIgnoredSenders({TIpAddress(0x0A000001u), TIpAddress(0x0A000003u)});
    auto batch = fromSenders({"a1", "c1", "a2"});
    queue.append(batch);
    QVERIFY(batch.empty());
    QCOMPARE(queue.size(), 0);
    QCOMPARE(queue.dropped(), 0u); // left out, not lost to a full queue
    QCOMPARE(arrived.count(), 0);
    batch = fromSenders({"a3", "b1"});
    queue.append(batch);
    QCOMPARE(takeAll(queue), QList<QByteArray>{"b1"});
    // An empty set ignores nobody any more.
    queue.setIgnoredSenders({});
    batch = fromSenders({"a4"});
    queue.append(batch);
    QCOMPARE(takeAll(queue), QList<QByteArray>{"a4"});
}

void TestPlatform::datagramQueueAnnouncesOncePerEmptying() {
    TDatagramQueue queue;
    QSignalSpy arrived(&queue, &TDatagramQueue::arrived);
    // arrived is sent when a datagram comes to a queue that its consumer has found empty since the
    // last announcement; the first append announces.
    auto batch = datagrams({"1"});
    queue.append(batch);
    batch = datagrams({"2", "3"});
    queue.append(batch);
    QCOMPARE(arrived.count(), 1); // the consumer has not looked yet
    TReceivedDatagram d;
    QVERIFY(queue.take(d));
    batch = datagrams({"4"});
    queue.append(batch);
    QCOMPARE(arrived.count(), 1); // nor found it empty
    QCOMPARE(takeAll(queue), (QList<QByteArray>{"2", "3", "4"}));
    batch = datagrams({"5"});
    queue.append(batch);
    // takeAll ended with a take that found nothing, so the next append announces again.
    QCOMPARE(arrived.count(), 2);
    std::vector<TReceivedDatagram> none;
    queue.clear();
    queue.append(none);
    // clear also counts as emptied, but an empty batch adds nothing and announces nothing; the
    // next datagram does.
    QCOMPARE(arrived.count(), 2); // nothing waits, nothing to announce
    batch = datagrams({"6"});
    queue.append(batch);
    QCOMPARE(arrived.count(), 3);
}

// The reader moves datagrams into the queue on its own thread: this thread runs
// no event loop while they arrive. Empty and oversized datagrams stay behind.
// This thread also takes what waits, as the GUI thread does in a long run of
// datagrams: each one arrives in the queue once and in order.
void TestPlatform::datagramSocketReadsWithoutEventLoop() {
    QUdpSocket probe;
    // Port 0 lets the system pick a free port; the probe is closed just before the reader opens
    // it.
    QVERIFY(probe.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
    TDatagramSocketOptions options;
    options.port = probe.localPort();
    options.maxSize = 1000;
    probe.close();
    TDatagramQueue queue;
    std::unique_ptr<IDatagramSocket> socket = OpenDatagramSocket(options, queue);
    QVERIFY(socket);
    // The reader does not share its port, so a second one cannot open.
    QVERIFY(!OpenDatagramSocket(options, queue)); // the port is not shared

    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    QList<QByteArray> expected;
    constexpr int kCount = 2000;
    for (int i = 0; i < kCount; ++i) {
        // The number makes each datagram distinct; its length varies with i % 7 in steps of 140
        // bytes.
        const QByteArray text = QByteArray::number(i) + QByteArray(i % 7 * 140, 'x');
        peer.writeDatagram(text, QHostAddress::LocalHost, options.port);
        if (text.size() <= options.maxSize)
            expected << text;
        // Every third datagram this thread takes what is waiting, while the reader thread may be
        // storing.
        if (i % 3 == 0)
            socket->takeWaiting();
        if (i % 500 == 0) {
            // Every 500th step also sends an empty and an oversized datagram, neither of which is
            // expected in the queue.
            peer.writeDatagram(QByteArray(), QHostAddress::LocalHost, options.port);
            peer.writeDatagram(QByteArray(options.maxSize + 1, 'z'), QHostAddress::LocalHost, options.port);
        }
        // Paced so that the kernel buffer never overflows, also on a loaded computer.
        if (i % 100 == 99) {
            QElapsedTimer waited;
            waited.start();
            // Every hundred datagrams, waits up to 5 s for the queue to catch up.
            while (queue.size() < expected.size() && waited.elapsed() < 5000)
                QThread::msleep(1);
        }
    }
    QElapsedTimer waited;
    waited.start();
    while (queue.size() < expected.size() && waited.elapsed() < 5000)
        QThread::msleep(1);
    TReceivedDatagram first;
    QVERIFY(queue.take(first));
    QCOMPARE(first.sender, TIpAddress::parse("127.0.0.2"));
    // The first datagram plus the rest must equal the expected list in order, with nothing
    // dropped.
    QCOMPARE(QList<QByteArray>{first.bytes} + takeAll(queue), expected);
    QCOMPARE(queue.dropped(), 0u);

    // Sending, and closing with the reader waiting.
    QCOMPARE(socket->send("hello", TIpAddress::parse("127.0.0.2"), peer.localPort()),
             IDatagramSocket::SendResult::Sent);
    QTRY_VERIFY(peer.hasPendingDatagrams());
    QVERIFY(socket->receiveBufferSize() > 0);
    // Destroying the socket closes it while its reader thread waits for data.
    socket.reset();
    // Binding the port again without sharing shows that the reader released it.
    QVERIFY(probe.bind(QHostAddress::AnyIPv4, options.port, QAbstractSocket::DontShareAddress));
}

// --- Hot key and screen saver ------------------------------------------------

void TestPlatform::keySymbolsOfVirtualKeys_data() {
    // Each row lists the keysyms ofVirtualKey returns for a virtual key, in its order; the row
    // names give the key and the layouts the symbols stand for.
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<QList<quint32>>("symbols");
    QTest::newRow("S") << 0x53 << QList<quint32>{0x73};
    QTest::newRow("7") << 0x37 << QList<quint32>{0x37};
    QTest::newRow("numpad 7") << 0x67 << QList<quint32>{0xffb7};
    QTest::newRow("F11") << 0x7A << QList<quint32>{0xffc8};
    QTest::newRow("F24") << 0x87 << QList<quint32>{0xffd5};
    QTest::newRow("Insert") << 0x2D << QList<quint32>{0xff63};
    QTest::newRow("Ü, then the US semicolon") << 0xBA << QList<quint32>{0xfc, 0x3b};
    QTest::newRow("plus, then the US equal") << 0xBB << QList<quint32>{0x2b, 0x3d};
    QTest::newRow("#, then the US slash") << 0xBF << QList<quint32>{0x23, 0x2f};
    QTest::newRow("Ö, then the US grave") << 0xC0 << QList<quint32>{0xf6, 0x60};
    QTest::newRow("ß, then the US bracket") << 0xDB << QList<quint32>{0xdf, 0x5b};
    QTest::newRow("^ dead or not, then the US backslash") << 0xDC << QList<quint32>{0xfe52, 0x5e, 0x5c};
    QTest::newRow("´ dead or not, then the US bracket") << 0xDD << QList<quint32>{0xfe51, 0xb4, 0x5d};
    QTest::newRow("Ä, then the US apostrophe") << 0xDE << QList<quint32>{0xe4, 0x27};
    QTest::newRow("<") << 0xE2 << QList<quint32>{0x3c};
    QTest::newRow("volume mute") << 0xAD << QList<quint32>{0x1008ff12};
    QTest::newRow("volume down") << 0xAE << QList<quint32>{0x1008ff11};
    QTest::newRow("volume up") << 0xAF << QList<quint32>{0x1008ff13};
    QTest::newRow("play/pause") << 0xB3 << QList<quint32>{0x1008ff14, 0x1008ff31};
    QTest::newRow("browser back") << 0xA6 << QList<quint32>{0x1008ff26};
    QTest::newRow("no key") << 0x00 << QList<quint32>{};
    QTest::newRow("unknown") << 0xFF << QList<quint32>{};
}

void TestPlatform::keySymbolsOfVirtualKeys() {
    QFETCH(int, virtualKey);
    QFETCH(QList<quint32>, symbols);
    QCOMPARE(X11KeySymbols::ofVirtualKey(quint8(virtualKey)), symbols);
}

void TestPlatform::keyCodesOnGermanAndUsKeyboards_data() {
    // Parts of the German and the US keyboard map of an X server (evdev key codes).
    const auto german = keyboardMap({
        {21, {0xfe51, 0xfe50}},               // dead acute, dead grave
        {34, {0xfc, 0xdc}},                   // ü Ü
        {35, {0x2b, 0x2a, 0xfe53}},           // + * dead tilde
        {47, {0xf6, 0xd6}},                   // ö Ö
        {48, {0xe4, 0xc4, 0xfe52}},           // ä Ä, dead circumflex with AltGr
        {49, {0xfe52, 0xb0}},                 // dead circumflex, degree
        {51, {0x23, 0x27}},                   // # '
        {59, {0x2c, 0x3b}},                   // , ;
        {90, {0xff9e, 0xffb0}},               // keypad Insert, keypad 0
        {94, {0x3c, 0x3e, 0x7c}},             // < > |
    });
    const auto us = keyboardMap({
        {21, {0x3d, 0x2b}}, // = +
        {34, {0x5b, 0x7b}}, // [ {
        {47, {0x3b, 0x3a}}, // ; :
        {48, {0x27, 0x22}}, // ' "
        {49, {0x60, 0x7e}}, // ` ~
        {51, {0x5c, 0x7c}}, // \ |
        {59, {0x2c, 0x3c}}, // , <
        {94, {0x3c, 0x3e}}, // < >
    });
    QTest::addColumn<X11KeySymbols::TKeyboardMap>("map");
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<QList<quint8>>("keyCodes");
    QTest::newRow("German Ü") << german << 0xBA << QList<quint8>{34};
    // The dead circumflex sits unshifted on 49 and in the third column of 48; only 49 is returned,
    // so the unshifted column wins.
    QTest::newRow("German ^ is the key that has it unshifted") << german << 0xDC << QList<quint8>{49};
    QTest::newRow("German + is not the shifted one of the US layout") << german << 0xBB << QList<quint8>{35};
    QTest::newRow("German #") << german << 0xBF << QList<quint8>{51};
    QTest::newRow("German ´") << german << 0xDD << QList<quint8>{21};
    QTest::newRow("German <") << german << 0xE2 << QList<quint8>{94};
    // The numpad 0 symbol is in the second column of code 90, and that is where it is found.
    QTest::newRow("German numpad 0 in the NumLock column") << german << 0x60 << QList<quint8>{90};
    QTest::newRow("US semicolon, not the German Ü") << us << 0xBA << QList<quint8>{47};
    QTest::newRow("US equal for plus") << us << 0xBB << QList<quint8>{21};
    QTest::newRow("US apostrophe for Ä") << us << 0xDE << QList<quint8>{48};
    // The < symbol is unshifted on 94 and shifted on 59; only 94 is returned.
    QTest::newRow("US < key: unshifted wins over the shifted comma") << us << 0xE2 << QList<quint8>{94};
    QTest::newRow("a key the keyboard lacks") << us << 0xAD << QList<quint8>{};
    // A map with no rows finds no key.
    QTest::newRow("empty map") << X11KeySymbols::TKeyboardMap() << 0x53 << QList<quint8>{};
}

void TestPlatform::keyCodesOnGermanAndUsKeyboards() {
    QFETCH(X11KeySymbols::TKeyboardMap, map);
    QFETCH(int, virtualKey);
    QFETCH(QList<quint8>, keyCodes);
    QCOMPARE(X11KeySymbols::keyCodesOf(X11KeySymbols::ofVirtualKey(quint8(virtualKey)), map), keyCodes);
}

void TestPlatform::hotKeyWithoutX11() {
    // No X11 here (no GUI application): every registration fails, silently.
    TX11GlobalHotKey hotKey;
    QVERIFY(!hotKey.isAvailable());
    QVERIFY(!hotKey.registerHotKey(0xC000, TGlobalHotKey::kModControl, 0x53));
    QVERIFY(!hotKey.unregisterHotKey(0xC000));
    TX11ScreenSaver saver;
    QVERIFY(!saver.isAvailable());
    QVERIFY(!saver.keysDown());
    QList<bool> results;
    // The callback runs inside start with false.
    saver.start([&results](bool started) { results << started; });
    QCOMPARE(results, QList<bool>{false});
}

void TestPlatform::atomTable() {
    TAtomTable atoms;
    // Names get ids from 0xC000 up.
    const quint16 first = atoms.add("HotKeyScreenSaver");
    QVERIFY(first >= 0xC000);
    QCOMPARE(atoms.add("HotKeyScreenSaver"), first); // one more use
    const quint16 other = atoms.add("Other");
    QVERIFY(other != first && other >= 0xC000);
    atoms.remove(first);
    // Each add of a name needs its own remove; after the first remove the id still exists.
    QVERIFY(atoms.contains(first));
    atoms.remove(first);
    QVERIFY(!atoms.contains(first));
    // An empty name gets the id 0.
    QCOMPARE(atoms.add(QByteArray()), quint16(0));
}

namespace {

// Any screen-saver service of a desktop: answers SetActive on every path and
// interface, with a bool (org.freedesktop.ScreenSaver, KDE) or with nothing
// (GNOME, MATE), and keeps the calls.
class TAnyScreenSaverService : public QDBusVirtualObject {
public:
    QVariant answer; // invalid: a reply without arguments
    QStringList calls; // "path interface.member(argument)"
    // Records each call as "path interface.member(first argument)" and replies with answer, or
    // without arguments when answer is invalid; true marks the message as handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls << QStringLiteral("%1 %2.%3(%4)")
                     .arg(message.path(), message.interface(), message.member(),
                          message.arguments().value(0).toString());
        connection.send(answer.isValid() ? message.createReply(answer) : message.createReply());
        return true;
    }
    // No introspection data is offered.
    QString introspect(const QString&) const override { return {}; }
};

// A way of the chain that answers as it is told: at once or later.
class TFakeWay : public IScreenSaverWay {
public:
    // log is kept by reference and must outlive the way.
    TFakeWay(bool works, bool later, QStringList& log, QString name)
        : FWorks(works), FLater(later), FLog(log), FName(std::move(name)) {}
    void start(std::function<void(bool)> done) override {
        FLog << FName;
        // When answering later, the result comes through the event loop after 20 ms, so the chain
        // stays busy in between.
        if (FLater)
            QTimer::singleShot(20, [works = FWorks, done] { done(works); });
        else
            done(FWorks);
    }

private:
    bool FWorks;
    bool FLater;
    QStringList& FLog;
    QString FName;
};

} // namespace

void TestPlatform::sessionScreenSaver_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("call");
    // startedBy is the index of the way that started: the desktop services in their order, then
    // the test's own way at index 6.
    QTest::addColumn<int>("startedBy");
    const QString freedesktop = QStringLiteral("/org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.SetActive(true)");
    QTest::newRow("org.freedesktop.ScreenSaver") << "org.freedesktop.ScreenSaver" << QVariant(true) << freedesktop << 0;
    // The service answers false, so the chain moves on through the other services, none of which
    // runs, to index 6.
    QTest::newRow("it refuses: the next way") << "org.freedesktop.ScreenSaver" << QVariant(false) << freedesktop << 6;
    QTest::newRow("GNOME") << "org.gnome.ScreenSaver" << QVariant()
                           << "/org/gnome/ScreenSaver org.gnome.ScreenSaver.SetActive(true)" << 1;
    QTest::newRow("MATE") << "org.mate.ScreenSaver" << QVariant()
                          << "/org/mate/ScreenSaver org.mate.ScreenSaver.SetActive(true)" << 2;
    QTest::newRow("Cinnamon") << "org.cinnamon.ScreenSaver" << QVariant()
                              << "/org/cinnamon/ScreenSaver org.cinnamon.ScreenSaver.SetActive(true)" << 3;
    QTest::newRow("Xfce") << "org.xfce.ScreenSaver" << QVariant()
                          << "/org/xfce/ScreenSaver org.xfce.ScreenSaver.SetActive(true)" << 4;
    // The KDE service name is answered on the /ScreenSaver path with the freedesktop interface.
    QTest::newRow("KDE") << "org.kde.screensaver" << QVariant(true)
                         << "/ScreenSaver org.freedesktop.ScreenSaver.SetActive(true)" << 5;
    QTest::newRow("no service: the next way") << QString() << QVariant() << QString() << 6;
}

// The desktop's screen saver on the session bus, under whichever name the
// desktop gives it; after them comes the next way (here one that works).
void TestPlatform::sessionScreenSaver() {
    QFETCH(QString, service);
    QFETCH(QVariant, answer);
    QFETCH(QString, call);
    QFETCH(int, startedBy);
    if (FBusDaemon.state() != QProcess::Running)
        QSKIP("no private bus");
    // The service on a connection of its own, the caller on the (private) system bus.
    const QString name = QStringLiteral("screensaver-service");
    QDBusConnection serviceBus =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), name);
    TAnyScreenSaverService desktop;
    desktop.answer = answer;
    if (!service.isEmpty()) {
        // Registering at the root with SubPath lets the one object answer on any path.
        QVERIFY(serviceBus.registerVirtualObject(QStringLiteral("/"), &desktop, QDBusConnection::SubPath));
        QVERIFY(serviceBus.registerService(service));
    }
    QStringList log;
    {
        std::vector<std::unique_ptr<IScreenSaverWay>> ways;
        for (const TDBusScreenSaverService& s : TDBusScreenSaver::desktopServices())
            ways.push_back(std::make_unique<TDBusScreenSaver>(QDBusConnection::systemBus(), s));
        ways.push_back(std::make_unique<TFakeWay>(true, false, log, QStringLiteral("next")));
        // No check for held keys is given.
        TScreenSaverChain saver(std::move(ways), nullptr);
        saver.activate();
        QTRY_VERIFY(!saver.isBusy());
        QCOMPARE(saver.startedBy(), startedBy);
        // Only the way whose service is registered makes a call on the desktop object.
        QCOMPARE(desktop.calls, call.isEmpty() ? QStringList() : QStringList{call});
        // The test's own way is tried only when every desktop service failed.
        QCOMPARE(log, startedBy == 6 ? QStringList{QStringLiteral("next")} : QStringList());
    }
    if (!service.isEmpty())
        serviceBus.unregisterService(service);
    QDBusConnection::disconnectFromBus(name);
}

void TestPlatform::screenSaverChain_data() {
    QTest::addColumn<QList<bool>>("works");
    QTest::addColumn<bool>("later");
    QTest::addColumn<QStringList>("tried");
    QTest::addColumn<int>("startedBy");
    const QStringList all{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
    for (const bool later : {false, true}) {
        const char* when = later ? "answers later" : "answers at once";
        // tried names the ways that must run, in order; startedBy is -1 when none works.
        QTest::addRow("the first works, %s", when) << QList<bool>{true, true, true} << later << all.mid(0, 1) << 0;
        QTest::addRow("the first fails, %s", when) << QList<bool>{false, true, true} << later << all.mid(0, 2) << 1;
        QTest::addRow("only the last works, %s", when) << QList<bool>{false, false, true} << later << all << 2;
        QTest::addRow("none works, %s", when) << QList<bool>{false, false, false} << later << all << -1;
    }
}

// The ways are tried in order until one works; a request while one is under
// way is dropped, and a later one starts again from the first way.
void TestPlatform::screenSaverChain() {
    QFETCH(QList<bool>, works);
    QFETCH(bool, later);
    QFETCH(QStringList, tried);
    QFETCH(int, startedBy);
    QStringList log;
    std::vector<std::unique_ptr<IScreenSaverWay>> ways;
    for (qsizetype i = 0; i < works.size(); ++i)
        ways.push_back(std::make_unique<TFakeWay>(works.at(i), later, log, QString::number(i)));
    // Keys are never held, so activation starts at once.
    TScreenSaverChain saver(std::move(ways), [] { return false; });
    saver.activate();
    // A way that answers at once lets the whole chain finish inside activate, so it is busy
    // afterwards only when the ways answer later.
    const bool underWay = saver.isBusy();
    QVERIFY(underWay || !later);
    saver.activate(); // pressed again: dropped while the first is under way
    QTRY_VERIFY(!saver.isBusy());
    // When the first run was already over, the second activate ran the chain again, so the log
    // holds its ways twice.
    QCOMPARE(log, underWay ? tried : tried + tried);
    QCOMPARE(saver.startedBy(), startedBy);
    log.clear();
    // A new activation starts again from the first way.
    saver.activate();
    QTRY_VERIFY(!saver.isBusy());
    QCOMPARE(log, tried);
}

void TestPlatform::screenSaverChainWaitsForHeldKeys() {
    QStringList log;
    std::vector<std::unique_ptr<IScreenSaverWay>> ways;
    ways.push_back(std::make_unique<TFakeWay>(true, false, log, QStringLiteral("0")));
    bool held = true;
    TScreenSaverChain saver(std::move(ways), [&held] { return held; });
    saver.activate();
    // While keys are held, no way is tried during four poll intervals.
    QTest::qWait(4 * TScreenSaverChain::kPollMs);
    QCOMPARE(log, QStringList());
    held = false;
    // Once the keys are released, the next poll starts the chain.
    QTRY_COMPARE(log, QStringList{QStringLiteral("0")});
}

void TestPlatform::screenSaverCommand_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("started");
    // Exit status 0 counts as started; a nonzero status, death by a signal or a program that
    // cannot be started count as not started.
    QTest::newRow("ends with 0") << "sh" << QStringList{QStringLiteral("-c"), QStringLiteral("exit 0")} << true;
    QTest::newRow("fails (no screen saver runs)") << "sh" << QStringList{QStringLiteral("-c"), QStringLiteral("exit 1")}
                                                   << false;
    QTest::newRow("killed") << "sh" << QStringList{QStringLiteral("-c"), QStringLiteral("kill -9 $$")} << false;
    QTest::newRow("not installed") << "palavero-no-such-program" << QStringList() << false;
}

void TestPlatform::screenSaverCommand() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, started);
    TCommandScreenSaver saver(program, arguments);
    QList<bool> results;
    saver.start([&results](bool s) { results << s; });
    QTRY_COMPARE(results, QList<bool>{started});
    // The extra wait shows that the callback is called once only.
    QTest::qWait(50);
    QCOMPARE(results.size(), 1);
}

PALAVERO_TEST_GUILESS_MAIN(TestPlatform)
#include "tst_platform.moc"
