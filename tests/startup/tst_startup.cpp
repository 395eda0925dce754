/*
 * Data-driven Qt tests for the startup steps: parsing the command line into port, font size, mode,
 * recipient, text and error; recognising toolkit options; preparing the data folder with its write
 * check and cleanup; the firewall step; and choosing the display platform. Each test slot reads
 * the rows of its _data partner through QFETCH, calls one static entry point and compares the
 * result. The folder and firewall tests hand fakes for message boxes and the firewall to the code
 * under test. They then check which texts were shown and how often the fake was called. The folder
 * test builds each case in a fresh temporary directory, so rows share no files.
 */
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "core/FileReplace.h"
#include "startup/CommandLine.h"
#include "startup/DataDirectory.h"
#include "startup/DisplayPlatform.h"
#include "startup/FirewallStep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

// QTest runs each private slot once for every row that its _data slot adds.
class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void commandLineModes_data();
    void commandLineModes();
    void toolkitOptions_data();
    void toolkitOptions();
    void dataDirectory_data();
    void dataDirectory();
    void firewallStep_data();
    void firewallStep();
    void displayPlatform_data();
    void displayPlatform();
};

// Defaults are port 3030 and font size 9. The number must follow the option letter in the same
// argument, and -P works like -p. A value that does not parse keeps the default. Only the first
// five characters of a port and three of a font size count: -p1234567 gives 12345 and -f12345
// gives 123.
void TestStartup::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("fontSize");
    QTest::newRow("none") << QStringList{} << 3030 << 9;
    QTest::newRow("port") << QStringList{"-p3031"} << 3031 << 9;
    QTest::newRow("upper case") << QStringList{"-P3031"} << 3031 << 9;
    QTest::newRow("not a number") << QStringList{"-pabc"} << 3030 << 9;
    QTest::newRow("bare") << QStringList{"-p"} << 3030 << 9;
    QTest::newRow("five characters") << QStringList{"-p1234567"} << 12345 << 9;
    QTest::newRow("font") << QStringList{"-f12"} << 3030 << 12;
    QTest::newRow("font not a number") << QStringList{"-fx"} << 3030 << 9;
    QTest::newRow("font three characters") << QStringList{"-f12345"} << 3030 << 123;
    QTest::newRow("both") << QStringList{"-p3031", "-f12"} << 3031 << 12;
    QTest::newRow("others ignored") << QStringList{"--verbose", "x", "-q5"} << 3030 << 9;
    // Each repeated option overwrites the one before it, so -p4000 -p5000 ends at 5000.
    QTest::newRow("last wins") << QStringList{"-p4000", "-p5000"} << 5000 << 9;
}

void TestStartup::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, port);
    QFETCH(int, fontSize);
    // parse reads every element of the list, the first one included, since a lone -p3031 already
    // changes the port.
    const TCommandLine cl = TCommandLine::parse(args);
    QCOMPARE(cl.port, port);
    QCOMPARE(cl.fontSize, fontSize);
}

// --send takes a recipient and at most one text, and a missing text or - means standard input.
// Options may follow the text, and -- ends option handling so a text may begin with a dash. Help
// wins even over an earlier unknown option. Stray words are ignored in window mode but are an
// error in send and listen modes.
void TestStartup::commandLineModes_data() {
    using TMode = TCommandLine::TMode;
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("recipient");
    QTest::addColumn<QString>("text"); // "<stdin>": none given
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error"); // a part of the German error line; empty: none

    // Marker for an absent optional text; commandLineModes maps the empty optional to the same
    // string through value_or.
    const QString in = QStringLiteral("<stdin>");
    QTest::newRow("window") << QStringList{"-p3031"} << int(TMode::Window) << QString() << in << 3031 << QString();
    QTest::newRow("words beside the window are ignored")
        << QStringList{"datei.txt"} << int(TMode::Window) << QString() << in << 3030 << QString();
    QTest::newRow("help") << QStringList{"--help"} << int(TMode::Help) << QString() << in << 3030 << QString();
    QTest::newRow("short help") << QStringList{"-h"} << int(TMode::Help) << QString() << in << 3030 << QString();
    QTest::newRow("help wins over a wrong option")
        << QStringList{"--bunt", "--help"} << int(TMode::Help) << QString() << in << 3030 << QString();
    QTest::newRow("version") << QStringList{"--version"} << int(TMode::Version) << QString() << in << 3030
                             << QString();
    QTest::newRow("send with text") << QStringList{"--send", "PC1", "Hallo Welt"} << int(TMode::Send) << "PC1"
                                    << "Hallo Welt" << 3030 << QString();
    QTest::newRow("send, text from standard input")
        << QStringList{"-p3031", "--send", "<Team>"} << int(TMode::Send) << "<Team>" << in << 3031 << QString();
    QTest::newRow("send, dash for standard input")
        << QStringList{"--send", "*", "-"} << int(TMode::Send) << "*" << in << 3030 << QString();
    QTest::newRow("port after the text") << QStringList{"--send", "PC1", "Hallo", "-P3032"} << int(TMode::Send)
                                         << "PC1" << "Hallo" << 3032 << QString();
    QTest::newRow("a text that begins with a dash follows --")
        << QStringList{"--send", "PC1", "--", "-5 Grad"} << int(TMode::Send) << "PC1" << "-5 Grad" << 3030
        << QString();
    QTest::newRow("listen") << QStringList{"--listen", "-p3031"} << int(TMode::Listen) << QString() << in
                            << 3031 << QString();
    QTest::newRow("unknown option") << QStringList{"--bunt"} << int(TMode::Window) << QString() << in << 3030
                                    << QStringLiteral("Unbekannte Option: --bunt");
    // An unknown short option after --send still leaves the mode at Send, and the error names the
    // option.
    QTest::newRow("unknown short option") << QStringList{"--send", "PC1", "-x"} << int(TMode::Send) << QString()
                                          << in << 3030 << QStringLiteral("Unbekannte Option: -x");
    QTest::newRow("send without recipient") << QStringList{"--send"} << int(TMode::Send) << QString() << in
                                            << 3030 << QStringLiteral("fehlt der Empfänger");
    // Without quotes the shell passes Hallo and Welt as two words. The first becomes the text and
    // the error names the second.
    QTest::newRow("an unquoted text") << QStringList{"--send", "PC1", "Hallo", "Welt"} << int(TMode::Send)
                                      << "PC1" << "Hallo" << 3030 << QStringLiteral("Zu viele Argumente ab „Welt“");
    QTest::newRow("listen takes no words") << QStringList{"--listen", "PC1"} << int(TMode::Listen) << QString()
                                           << in << 3030 << QStringLiteral("Zu viele Argumente ab „PC1“");
    // Given both --send and --listen, the mode ends at Listen and the error names --listen.
    QTest::newRow("send and listen") << QStringList{"--send", "PC1", "x", "--listen"} << int(TMode::Listen)
                                     << QString() << in << 3030 << QStringLiteral("--listen");
}

void TestStartup::commandLineModes() {
    QFETCH(QStringList, args);
    QFETCH(int, mode);
    QFETCH(QString, recipient);
    QFETCH(QString, text);
    QFETCH(int, port);
    QFETCH(QString, error);
    const TCommandLine cl = TCommandLine::parse(args);
    QCOMPARE(int(cl.mode), mode);
    QCOMPARE(cl.port, port);
    // Rows with an error check only mode, port and the error itself; the error must also fit on
    // one line with no newline inside.
    if (!error.isEmpty()) {
        QVERIFY2(cl.error.contains(error), qPrintable(cl.error));
        QVERIFY(!cl.error.contains(QLatin1Char('\n')));
        return;
    }
    QCOMPARE(cl.error, QString());
    QCOMPARE(cl.recipient, recipient);
    // text is an optional, and an absent value stands for reading standard input; value_or turns
    // it into the marker so both cases compare as strings.
    QCOMPARE(cl.text.value_or(QStringLiteral("<stdin>")), text);
}

// Single-dash toolkit options such as -style and -session count, as do two-dash ones carrying
// =value. The program's own options, unknown ones and a word without a dash do not.
void TestStartup::toolkitOptions_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("toolkit");
    QTest::newRow("style") << "-style" << true;
    QTest::newRow("session of the session manager") << "-session" << true;
    QTest::newRow("two dashes with a value") << "--platform=offscreen" << true;
    QTest::newRow("ours is not") << "--send" << false;
    QTest::newRow("unknown") << "--bunt" << false;
    QTest::newRow("no option") << "style" << false;
}

void TestStartup::toolkitOptions() {
    QFETCH(QString, option);
    QFETCH(bool, toolkit);
    QCOMPARE(TCommandLine::isToolkitOption(option), toolkit);
}

// An empty message means prepare must show no box. Otherwise exactly one box must show this text,
// with %1 replaced by the folder path.
void TestStartup::dataDirectory_data() {
    QTest::addColumn<QString>("setup"); // existing, missing, blocked, read-only, test folder left, ...
    QTest::addColumn<QString>("message");
    QTest::newRow("existing") << "existing" << QString();
    QTest::newRow("test folder left by a killed start") << "test folder left" << QString();
    // The write test runs for a folder that exists too (root writes anywhere).
    if (::geteuid() != 0)
        QTest::newRow("existing, read-only")
            << "read-only" << QStringLiteral("Fehler: Das Verzeichnis benötigt Schreibrechte: %1\r\n\r\nBitte "
                                             "kontaktieren Sie den Systemadministrator.");
    QTest::newRow("missing is created") << "missing" << QString();
    QTest::newRow("a file under the test folder's name") << "file named testwol" << QString();
    QTest::newRow("a folder with files under the test folder's name") << "folder named testwol" << QString();
    QTest::newRow("open to others, closed") << "open to others" << QString();
    QTest::newRow("cannot be created")
        << "blocked" << QStringLiteral("Fehler beim Anlegen des Verzeichnisses: %1\r\n\r\nBitte kontaktieren Sie den "
                                       "Systemadministrator.");
}

namespace {
// Writes the bytes to a new file and fails the current row if opening fails or not every byte is
// written.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

void TestStartup::dataDirectory() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    // root lies inside the temporary directory but is not created here; pathFor gives the folder
    // path that prepare must return for every row.
    QString root = tmp.filePath(QStringLiteral("share"));
    const QString dir = TDataDirectory::pathFor(root);
    // The new files of replaces cut off by a kill before this start; the stores
    // themselves and the user's files that only look alike stay.
    const QStringList leftovers = {QStringLiteral("PalaveroGroups.ini.k9Xq2Z.palavero-neu"),
                                   QStringLiteral("PalaveroTB.ini.000aaa.palavero-neu")};
    const QStringList stores = {QStringLiteral("PalaveroGroups.ini"), QStringLiteral("PalaveroTB.ini"),
                                QStringLiteral("Palavero.Log"), QStringLiteral("PalaveroTB.ini.backup"),
                                QStringLiteral("PalaveroGroups.ini.sicher")};
    // Every setup except missing and blocked starts with the folder present and filled with both
    // leftovers and stores.
    if (setup != QLatin1String("missing") && setup != QLatin1String("blocked")) {
        QVERIFY(QDir().mkpath(dir));
        for (const QString& name : leftovers + stores) {
            QFile f(dir + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Dating each file 60 seconds before FileReplace::programStart makes it older than
            // this start. Only the leftovers among them must then vanish, while the stores stay.
            QVERIFY(f.setFileTime(FileReplace::programStart().addSecs(-60), QFileDevice::FileModificationTime));
        }
    }
    // An empty testwol folder, as an interrupted write test would leave, must be gone after
    // prepare.
    if (setup == QLatin1String("test folder left"))
        QVERIFY(QDir(dir).mkdir(QStringLiteral("testwol")));
    // Planted where the write test makes its folder: it says nothing about the right to write.
    if (setup == QLatin1String("file named testwol"))
        writeFile(dir + QStringLiteral("/testwol"), "x");
    if (setup == QLatin1String("folder named testwol")) {
        QVERIFY(QDir(dir).mkdir(QStringLiteral("testwol")));
        writeFile(dir + QStringLiteral("/testwol/x"), "x");
    }
    // In Qt's flags, 0x7755 gives owner and user read, write and execute, and group and others
    // read and execute; prepare must remove the group and other bits again.
    if (setup == QLatin1String("open to others"))
        QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7755)));
    // Owner read and execute only: the folder exists, but nothing can be written in it.
    if (setup == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (setup == QLatin1String("blocked")) {
        // A regular file where a parent folder should be: no folder can be made below it.
        QFile f(root);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    TFakeMessageBoxes boxes;
    // prepare returns the folder path in every row, including those that end with an error box.
    QCOMPARE(TDataDirectory::prepare(root, boxes), dir);
    if (message.isEmpty()) {
        // On failure the texts that were shown are printed, joined by '|'.
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join('|')));
        QVERIFY(QFileInfo(dir).isDir());
        // The user's alone.
        QCOMPARE(QFileInfo(dir).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
        // Owner read, write and execute must all be set, so a folder left read-only would fail
        // here.
        QCOMPARE(QFileInfo(dir).permissions() & QFileDevice::Permissions(0x7000), QFileDevice::Permissions(0x7000));
        // testwol survives only where the user planted it under that name, as a file or as a
        // folder with content.
        QCOMPARE(QFileInfo::exists(dir + QStringLiteral("/testwol")), setup.endsWith(QLatin1String("named testwol")));
        // No entry matching testwol-* may remain after prepare.
        QCOMPARE(QDir(dir).entryList({QStringLiteral("testwol-*")}, QDir::AllEntries), QStringList());
        if (setup != QLatin1String("missing")) {
            QStringList expected = stores;
            if (setup == QLatin1String("file named testwol"))
                expected << QStringLiteral("testwol");
            expected.sort();
            // Only regular files are listed, so a testwol folder does not appear but a testwol
            // file does. The leftovers must be gone and every store kept.
            QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), expected);
        }
    } else {
        QCOMPARE(boxes.texts(), QStringList{message.arg(dir)});
    }
    // Gives the owner read, write and execute back so QTemporaryDir can remove the tree, the
    // read-only row included.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A probe result of 0 needs no add, while kFail and the E_NOTIMPL value each lead to exactly one
// add. A throw from probe or add shows the one raised text, and a throwing probe leads to no add.
void TestStartup::firewallStep_data() {
    QTest::addColumn<int>("probeResult");
    QTest::addColumn<QString>("probeMessage");
    QTest::addColumn<bool>("probeThrows");
    QTest::addColumn<bool>("addThrows");
    QTest::addColumn<int>("adds");
    QTest::addColumn<QStringList>("messages");
    const QString raised = QStringLiteral("Probleme mit Lesen oder Setzen der Firewalleinstellungen.");
    const QString noEnumerator = QStringLiteral("Failed to get enumerator for Authorized Applications ");
    QTest::newRow("probe succeeds") << 0 << QString() << false << false << 0 << QStringList{};
    QTest::newRow("no firewall") << int(IFirewall::kFail) << QString() << false << false << 1 << QStringList{};
    QTest::newRow("probe raises") << 0 << QString() << true << false << 0 << QStringList{raised};
    QTest::newRow("add raises") << int(IFirewall::kFail) << QString() << false << true << 1 << QStringList{raised};
    // E_NOTIMPL: the firewall tells the user, then the program is added.
    QTest::newRow("no enumerator") << int(0x80004001u) << noEnumerator << false << false << 1
                                   << QStringList{noEnumerator};
}

void TestStartup::firewallStep() {
    QFETCH(int, probeResult);
    QFETCH(QString, probeMessage);
    QFETCH(bool, probeThrows);
    QFETCH(bool, addThrows);
    QFETCH(int, adds);
    QFETCH(QStringList, messages);
    TFakeFirewall firewall;
    firewall.probeResult = probeResult;
    firewall.probeMessage = probeMessage;
    firewall.throwOnProbe = probeThrows;
    firewall.throwOnAdd = addThrows;
    TFakeMessageBoxes boxes;
    // run probes exactly once in every row, whatever the probe returns or throws.
    TFirewallStep::run(firewall, boxes);
    QCOMPARE(firewall.probes, 1);
    QCOMPARE(firewall.adds, adds);
    QCOMPARE(boxes.texts(), messages);
}

PALAVERO_TEST_GUILESS_MAIN(TestStartup)
void TestStartup::displayPlatform_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QByteArray>("chosen");
    QTest::newRow("X11 session") << QStringList{"DISPLAY=:0"} << QByteArray("xcb");
    QTest::newRow("Wayland with Xwayland") << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0",
                                                          "XDG_SESSION_TYPE=wayland"}
                                           << QByteArray("xcb");
    QTest::newRow("the user's choice stays") << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0",
                                                            "QT_QPA_PLATFORM=wayland"}
                                             << QByteArray();
    QTest::newRow("Wayland without X") << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
                                       << QByteArray();
    QTest::newRow("an empty DISPLAY") << QStringList{"DISPLAY="} << QByteArray();
    QTest::newRow("no display") << QStringList() << QByteArray();
}

// Where an X display exists the program runs on xcb (window on top, showing
// without activation, global hot key), unless QT_QPA_PLATFORM says otherwise.
void TestStartup::displayPlatform() {
    QFETCH(QStringList, environment);
    QFETCH(QByteArray, chosen);
    // Starts from an empty environment, so only the row's entries count and not the variables of
    // the test run.
    QProcessEnvironment env;
    // Each entry splits at its first '=': the name comes before it and everything after it is the
    // value. DISPLAY= therefore gives a variable with an empty value, not a missing one.
    for (const QString& entry : std::as_const(environment))
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QCOMPARE(DisplayPlatform::preferred(env), chosen);
    // These two checks do not depend on the row: wayland-egl counts as Wayland, xcb does not.
    QCOMPARE(DisplayPlatform::isWayland(QStringLiteral("wayland-egl")), true);
    QCOMPARE(DisplayPlatform::isWayland(QStringLiteral("xcb")), false);
}

#include "tst_startup.moc"
