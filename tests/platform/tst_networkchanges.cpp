// The system's reports of network changes, for real: the test runs in a network
// namespace of its own (it needs root; without it, it reports "skipped") and
// changes its links and addresses with ip(8). The watch looks only when told,
// so a network it finds was reported by the kernel.
#include "common/TestMain.h"

#include "net/NetworkWatch.h"
#include "platform/Platform.h"

#include <QProcess>
#include <QSignalSpy>

#include <cstdio>
#include <cstring>

#include <sched.h>
#include <unistd.h>

namespace {

// Checks that the platform's network-change source passes on real kernel events and that the
// network watch built on it finds a new IPv4 network through those reports alone. Each row gets a
// fresh veth pair from init and runs its "before" commands. The watch then starts with a one-hour
// look interval, and the row may take the network away and then bring it back, each time waiting
// until a change was reported and the watch has settled. main must leave early with kSkipped
// unless it runs as root and could unshare the network namespace before QCoreApplication exists.
constexpr int kSkipped = 77;

// Runs "ip <arguments>" for each line; false with the tool's message in error.
bool ip(const QStringList& lines, QString& error) {
    // Each line is split at single spaces, so no argument may contain a space; the first failing
    // line stops the run and leaves later lines undone.
    for (const QString& line : lines) {
        QProcess ip;
        ip.start(QStringLiteral("ip"), line.split(QLatin1Char(' ')));
        // A timeout after 10 s, a crash or a nonzero exit all count as failure; the tool's
        // standard error becomes the message.
        if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
            error = QStringLiteral("ip %1: %2").arg(line, QString::fromLocal8Bit(ip.readAllStandardError()));
            return false;
        }
    }
    return true;
}

} // namespace

class TestNetworkChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void watchHearsOfChanges_data();
    void watchHearsOfChanges();
};

// Only the peer pv1 is brought up, so pv0 starts down and without an address, and each row decides
// what pv0 gets.
void TestNetworkChanges::init() {
    QString error;
    QVERIFY2(ip({QStringLiteral("link add pv0 type veth peer name pv1"), QStringLiteral("link set pv1 up")}, error),
             qPrintable(error));
}

// Deleting pv0 also removes its veth peer pv1, so the next row's init can add the pair again; the
// result is ignored because a failed row may have left no pair.
void TestNetworkChanges::cleanup() {
    QString error;
    ip({QStringLiteral("link del pv0")}, error);
}

// gone must produce a report but no appearance; back must produce a report and, when appears is
// true, exactly one appeared signal. For example "a link without IPv4 comes up" expects none,
// since pv0 never gets an address.
void TestNetworkChanges::watchHearsOfChanges_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("gone"); // takes the network away first
    QTest::addColumn<QStringList>("back");
    QTest::addColumn<bool>("appears");
    const QString address = QStringLiteral("addr add 10.9.0.1/24 dev pv0");
    const QString up = QStringLiteral("link set pv0 up");
    QTest::newRow("an address on a link that is up") << QStringList{up} << QStringList() << QStringList{address}
                                                     << true;
    QTest::newRow("a link with an address comes up") << QStringList{address} << QStringList() << QStringList{up}
                                                     << true;
    QTest::newRow("a link without IPv4 comes up") << QStringList() << QStringList() << QStringList{up} << false;
    QTest::newRow("link down and up again") << QStringList{address, up}
                                            << QStringList{QStringLiteral("link set pv0 down")} << QStringList{up}
                                            << true;
    // Downing the peer pv1 takes the carrier from pv0 while pv0 itself stays administratively up.
    QTest::newRow("carrier lost and back") << QStringList{address, up}
                                           << QStringList{QStringLiteral("link set pv1 down")}
                                           << QStringList{QStringLiteral("link set pv1 up")} << true;
    QTest::newRow("address deleted and added")
        << QStringList{address, up} << QStringList{QStringLiteral("addr del 10.9.0.1/24 dev pv0")}
        << QStringList{address} << true;
    QTest::newRow("a second address") << QStringList{address, up} << QStringList()
                                      << QStringList{QStringLiteral("addr add 10.9.1.1/24 dev pv0")} << true;
}

void TestNetworkChanges::watchHearsOfChanges() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, back);
    QFETCH(bool, appears);
    QString error;
    QVERIFY2(ip(before, error), qPrintable(error));

    // The platform is created only after the "before" commands, so that state is already in place
    // when the watch starts, and only the later changes are under test.
    const std::unique_ptr<TPlatform> platform = createPlatform(TPlatformUse::Console);
    QVERIFY(platform->networkChanges);
    TNetworkWatch watch(*platform->networkInfo);
    watch.setChangeSource(platform->networkChanges.get());
    // With an hour between timed looks, none falls within a row, so any appearance must come from
    // a reported change; isPolling confirms that the change source is in use.
    watch.setLookInterval(3600 * 1000);
    QSignalSpy reported(platform->networkChanges.get(), &TNetworkChanges::changed);
    QSignalSpy appeared(&watch, &TNetworkWatch::appeared);
    watch.start();
    QVERIFY(!watch.isPolling());

    if (!gone.isEmpty()) {
        QVERIFY2(ip(gone, error), qPrintable(error));
        // Waiting for both a report and the end of settling makes the appeared count final before
        // it is compared.
        QTRY_VERIFY_WITH_TIMEOUT(reported.count() > 0 && !watch.isSettling(), 10000);
        QCOMPARE(appeared.count(), 0);
        // Cleared so that the wait after "back" needs a fresh report caused by those commands.
        reported.clear();
    }
    QVERIFY2(ip(back, error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(reported.count() > 0 && !watch.isSettling(), 10000);
    QCOMPARE(appeared.count(), appears ? 1 : 0);
    QVERIFY(watch.isActive());

    // Stopped: what changes now is not heard of.
    watch.stop();
    // The spy watches the change source itself, so after stop even the source must stay quiet for
    // the 200 ms that follow.
    reported.clear();
    QVERIFY2(ip({QStringLiteral("addr add 10.9.2.1/24 dev pv0")}, error), qPrintable(error));
    QTest::qWait(200);
    QCOMPARE(reported.count(), 0);
}

int main(int argc, char** argv) {
    // unshare(CLONE_NEWNET) needs root rights; the new namespace has only a loopback link, so pv0
    // and pv1 cannot clash with the host's links.
    if (::geteuid() != 0) {
        std::puts("skipped: needs root for a network namespace of its own");
        return kSkipped;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        std::printf("skipped: no network namespace: %s\n", std::strerror(errno));
        return kSkipped;
    }
    TestSupport::isolateUserFolders();
    QCoreApplication app(argc, argv);
    TestNetworkChanges tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_networkchanges.moc"
