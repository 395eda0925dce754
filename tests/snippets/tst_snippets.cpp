/*
 * Tests the snippet feature end to end: reading and writing the snippet file in Windows-1252,
 * UTF-8 and both UTF-16 byte orders; load failures; saves that survive a kill or a full disk; key
 * lookup and key expansion in an editor; editing rows in the grid; and the snippet dialog's save,
 * import, export and close paths. Table-driven cases write rows as "key=text|key=text" strings,
 * which describe and rowsOf turn to and from snippet lists. Dialog tests pass a TFakeMessageBoxes
 * and a file chooser lambda, so no real box or file dialog opens, and they check messages through
 * boxes.texts().
 */
#include "common/FileSizeLimit.h"
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "snippets/FormTextbausteine.h"
#include "snippets/SnippetExpansion.h"
#include "snippets/SnippetFile.h"
#include "snippets/SnippetGrid.h"
#include "snippets/SnippetStore.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Needed so Encoding can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TSnippetFile::Encoding)

using Encoding = TSnippetFile::Encoding;

namespace {

// "key=text" per row, joined by '|'.
QString describe(const QList<TSnippet>& rows) {
    // An empty list gives an empty string, which is how the tables write "no rows".
    QStringList out;
    for (const TSnippet& row : rows)
        out << row.key + QLatin1Char('=') + row.text;
    return out.join(QLatin1Char('|'));
}

// Inverse of describe. The empty string is handled first because splitting it would yield one
// empty row instead of none.
QList<TSnippet> rowsOf(const QString& description) {
    QList<TSnippet> rows;
    if (description.isEmpty())
        return rows;
    for (const QString& line : description.split(QLatin1Char('|'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first '=' splits, so "x=a=b" becomes key "x" and text "a=b", as the reader
        // does.
        rows.append({line.left(eq), line.mid(eq + 1)});
    }
    return rows;
}

// Gives the bare encoded bytes with no byte order mark, because WriteBom is not among the flags;
// the tests prepend each mark themselves.
QByteArray encoded(const QString& text, QStringEncoder::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringEncoder::Flag::Stateless);
    return encoder(text);
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    // The marker string makes a later comparison fail visibly rather than match an expected empty
    // file.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return f.readAll();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // True only if the file opened and every byte went out; a short write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Files of a folder, hidden ones included: a failed save leaves no stray file.
QStringList filesIn(const QString& dir) {
    // Sorted by name so the result can be compared with a fixed list.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Runs `body` with writes limited to a few bytes per file (as on a full disk).
template <typename F> auto withTinyFileLimit(F body) {
    // The limit lives in a local object for exactly as long as body runs, and body's result is
    // passed through.
    const TFileSizeLimit full(16);
    return body();
}

// Keys of 62 and 63 characters sit on each side of the longest key the expansion accepts.
const QString kLongKey62 = QString(62, QLatin1Char('k'));
const QString kLongKey63 = QString(63, QLatin1Char('k'));

// The snippets the expansion cases look keys up in.
QList<TSnippet> expansionSnippets() {
    // The two MFG rows differ only in case, so a lookup returns the first; "leer" has empty text,
    // "?" catches keys whose characters are lost in Windows-1252, and "eur" holds one character
    // Windows-1252 has and one it lacks.
    return {{QStringLiteral("MFG"), QStringLiteral("Mit freundlichen Grüßen")},
            {QStringLiteral("mfg"), QStringLiteral("second match, never used")},
            {kLongKey62, QStringLiteral("62 Zeichen")},
            {kLongKey63, QStringLiteral("63 Zeichen")},
            {QStringLiteral("\tab"), QStringLiteral("mit Tab")},
            {QStringLiteral("leer"), QString()},
            {QStringLiteral("?"), QStringLiteral("Fragezeichen")},
            {QStringLiteral("eur"), QStringLiteral("5 € und 3 Ω")},
            {QStringLiteral("Grüße"), QStringLiteral("Viele Grüße")}};
}

} // namespace

// Each private slot is a QtTest case; a slot ending in _data supplies the rows its namesake is run
// once per.
class TestSnippets : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void reader_data();
    void reader();
    void writer_data();
    void writer();
    void loadBadFiles_data();
    void loadBadFiles();
    void manyLines();
    void storeKeepsEncodingOfLastLoad();
    void killDuringSaveLeavesOldOrNew();
    void lookup_data();
    void lookup();
    void expansion_data();
    void expansion();
    void expansionInEditor_data();
    void expansionInEditor();
    void unsavedRowExpandsAtOnce();
    void keyEdits_data();
    void keyEdits();
    void gridRows();
    void editorLayout();
    void saveFailure();
    void importAndExport();
    void importFailureKeepsGrid_data();
    void importFailureKeepsGrid();
    void exportFailure();
    void ctrlIShowsPath();
    void closeCommitsOpenEdit();
};

// Columns: raw file bytes, the expected rows in describe form, and the encoding the reader should
// report.
void TestSnippets::reader_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<Encoding>("encoding");
    const auto ansi = Encoding::Ansi;

    // Without a mark the bytes are Windows-1252, so \xfc\xdf come out as "üß" in the expected
    // text.
    QTest::newRow("CR LF") << QByteArray("MFG=Mit freundlichen Gr\xfc\xdf" "en\r\nsg=Sehr geehrte\r\n")
                           << QStringLiteral("MFG=Mit freundlichen Grüßen|sg=Sehr geehrte") << ansi;
    QTest::newRow("LF") << QByteArray("a=1\nb=2\n") << QStringLiteral("a=1|b=2") << ansi;
    QTest::newRow("CR") << QByteArray("a=1\rb=2") << QStringLiteral("a=1|b=2") << ansi;
    // LF followed by CR counts as two separate breaks, so the empty line between them is an empty
    // row, written "=".
    QTest::newRow("LF CR is two breaks") << QByteArray("a=1\n\rb=2") << QStringLiteral("a=1|=|b=2") << ansi;
    QTest::newRow("no final break") << QByteArray("a=1\r\nb=2") << QStringLiteral("a=1|b=2") << ansi;
    QTest::newRow("empty file") << QByteArray() << QString() << ansi;
    // A line with no '=' keeps its place as a row with empty key and text, and so does a blank
    // line: four lines give four rows.
    QTest::newRow("line without = is an empty row")
        << QByteArray("a=1\r\nnur Text\r\n\r\nb=2\r\n") << QStringLiteral("a=1|=|=|b=2") << ansi;
    QTest::newRow("text holds =") << QByteArray("x=a=b\r\n") << QStringLiteral("x=a=b") << ansi;
    QTest::newRow("nothing trimmed") << QByteArray(" k \t= t \r\n") << QStringLiteral(" k \t= t ") << ansi;
    // 0x80 is the euro sign in Windows-1252; 0x81 has no character there and comes through as
    // U+0081.
    QTest::newRow("euro and unassigned byte")
        << QByteArray("e=\x80\x81\r\n") << QStringLiteral("e=€") + QChar(0x81) << ansi;
    // The explicit length of 15 is needed because the literal holds a NUL, where the one-argument
    // constructor would stop; everything after the NUL is dropped.
    QTest::newRow("text ends at NUL") << QByteArray("a=1\r\nb=2\0c=3\r\n", 15) << QStringLiteral("a=1|b=2") << ansi;
    QTest::newRow("NUL first") << QByteArray("\0a=1", 4) << QString() << ansi;

    const QString unicode = QStringLiteral("gr=Grüße Ω €\r\nx=1\r\n");
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + unicode.toUtf8()
                                << QStringLiteral("gr=Grüße Ω €|x=1") << Encoding::Utf8;
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE") + encoded(unicode, QStringEncoder::Utf16LE)
                                    << QStringLiteral("gr=Grüße Ω €|x=1") << Encoding::Utf16LE;
    QTest::newRow("UTF-16 BE mark") << QByteArray("\xFE\xFF") + encoded(unicode, QStringEncoder::Utf16BE)
                                    << QStringLiteral("gr=Grüße Ω €|x=1") << Encoding::Utf16BE;
    // After the mark the ten bytes are five UTF-16 LE units: 'a', '=', '1', NUL, 'b'. The NUL ends
    // the text, so 'b' never appears.
    QTest::newRow("UTF-16 NUL character ends the text")
        << QByteArray("\xFF\xFE" "a\0=\0" "1\0\0\0b\0", 12) << QStringLiteral("a=1") << Encoding::Utf16LE;
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QString() << Encoding::Utf8;
    // EF BB without the third byte is not a mark, so all bytes are read as Windows-1252.
    QTest::newRow("half a UTF-8 mark is Windows-1252")
        << QByteArray("\xEF\xBB=x") << QStringLiteral("ï»=x") << ansi;
    // Seven bytes: the mark, two full units for "a=", and one lone byte, which decodes to the
    // replacement character.
    QTest::newRow("UTF-16 with an odd byte") << QByteArray("\xFF\xFE" "a\0=\0x", 7)
                                             << QStringLiteral("a=") + QChar(QChar::ReplacementCharacter)
                                             << Encoding::Utf16LE;
    QTest::newRow("bad UTF-8 after the mark") << QByteArray("\xEF\xBB\xBF" "a=\xC3(\r\n")
                                              << QStringLiteral("a=\uFFFD(") << Encoding::Utf8;
    // Only the first mark is consumed; the second is read as U+FEFF and becomes the start of the
    // key.
    QTest::newRow("a second mark is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a=1")
                                           << QStringLiteral("\uFEFFa=1") << Encoding::Utf8;
}

// Checks rows and encoding separately so a wrong encoding guess shows even when the rows happen to
// match.
void TestSnippets::reader() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    QFETCH(Encoding, encoding);
    const TSnippetFile file = TSnippetFile::fromBytes(bytes);
    QCOMPARE(describe(file.rows()), rows);
    QCOMPARE(file.encoding(), encoding);
}

// One row list (a umlaut key text, an empty row, a key that is not in Windows-1252) written in
// each encoding, with the exact bytes expected.
void TestSnippets::writer_data() {
    QTest::addColumn<QString>("rows");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    const QString rows = QStringLiteral("MFG=Grüße €|=|Ω=x");
    // Ω has no Windows-1252 byte and becomes '?', € becomes 0x80, the empty row becomes "=", and
    // every row ends in CR LF, the last one included.
    QTest::newRow("Windows-1252, lost characters become ?")
        << rows << Encoding::Ansi << QByteArray("MFG=Gr\xfc\xdf" "e \x80\r\n=\r\n?=x\r\n");
    QTest::newRow("UTF-8 with mark") << rows << Encoding::Utf8
                                     << QByteArray("\xEF\xBB\xBF") +
                                            QStringLiteral("MFG=Grüße €\r\n=\r\nΩ=x\r\n").toUtf8();
    QTest::newRow("UTF-16 LE with mark")
        << rows << Encoding::Utf16LE
        << QByteArray("\xFF\xFE") + encoded(QStringLiteral("MFG=Grüße €\r\n=\r\nΩ=x\r\n"), QStringEncoder::Utf16LE);
    QTest::newRow("UTF-16 BE with mark")
        << rows << Encoding::Utf16BE
        << QByteArray("\xFE\xFF") + encoded(QStringLiteral("MFG=Grüße €\r\n=\r\nΩ=x\r\n"), QStringEncoder::Utf16BE);
    // With no rows, Windows-1252 writes nothing at all, while UTF-8 still writes its mark, so the
    // encoding survives a reload.
    QTest::newRow("no rows") << QString() << Encoding::Ansi << QByteArray();
    QTest::newRow("no rows, UTF-8") << QString() << Encoding::Utf8 << QByteArray("\xEF\xBB\xBF");
}

void TestSnippets::writer() {
    QFETCH(QString, rows);
    QFETCH(Encoding, encoding);
    QFETCH(QByteArray, bytes);
    // Builds the file directly from rows and an encoding, without reading anything.
    const TSnippetFile file(rowsOf(rows), encoding);
    QCOMPARE(file.toBytes(), bytes);
    // Windows-1252 is skipped because its '?' replacement for Ω would not read back as the same
    // rows.
    if (encoding != Encoding::Ansi) {
        // The marked encodings keep every character: read back, the rows are the same.
        const TSnippetFile back = TSnippetFile::fromBytes(bytes);
        QCOMPARE(back.rows(), file.rows());
        QCOMPARE(back.encoding(), encoding);
    }
}

// Expected status is stored as int so the enum needs no metatype; reason is the German text load
// reports.
void TestSnippets::loadBadFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    const int missing = int(TSnippetFile::LoadStatus::Missing);
    const int unreadable = int(TSnippetFile::LoadStatus::Unreadable);
    QTest::newRow("missing") << "missing" << missing << "Die Datei existiert nicht.";
    QTest::newRow("folder") << "folder" << unreadable << "Unter diesem Namen besteht ein Ordner.";
    QTest::newRow("pipe: no hang") << "fifo" << unreadable << "Unter diesem Namen besteht keine gewöhnliche Datei.";
    // The file is made one byte over TSnippetFile::kMaxFileSize; the expected message quotes the
    // limit in bytes.
    QTest::newRow("larger than 64 MiB") << "huge" << unreadable << "Die Datei ist größer als 67.108.864 Bytes.";
    QTest::newRow("binary") << "binary" << int(TSnippetFile::LoadStatus::Loaded) << QString();
}

// Builds one kind of bad or odd file at the same path, loads it, and then checks that the store's
// start-up load agrees.
void TestSnippets::loadBadFiles() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Each case gets a fresh temporary folder, so the cases cannot see each other's files.
    const QString path = dir.filePath(QStringLiteral("PalaveroTB.ini"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // A reader that opened the FIFO would block waiting for a writer; the row name says the
        // load must not hang.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("huge")) {
        // A sparse file: its size counts, nothing is written or read.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Resizing without writing creates the size cheaply.
        QVERIFY(f.resize(TSnippetFile::kMaxFileSize + 1));
    } else if (kind == QLatin1String("binary")) {
        QByteArray bytes;
        // Each byte is 1 plus a remainder of 255, so it lies between 1 and 255 and is never NUL;
        // the single NUL is then placed at offset 150000.
        for (int i = 0; i < 200000; ++i)
            bytes += char(1 + ((i * 7919) >> 3) % 255);
        bytes[150000] = '\0';
        QVERIFY(writeBytes(path, bytes));
    }
    TSnippetFile::LoadStatus found = TSnippetFile::LoadStatus::Loaded;
    QString why;
    const TSnippetFile file = TSnippetFile::load(path, &found, &why);
    QCOMPARE(int(found), status);
    QCOMPARE(why, reason);
    // Every failed load yields no rows in Windows-1252; the binary file still gives rows from the
    // bytes before its NUL.
    if (found != TSnippetFile::LoadStatus::Loaded) {
        QVERIFY(file.rows().isEmpty());
        QCOMPARE(file.encoding(), Encoding::Ansi);
    } else {
        QVERIFY(!file.rows().isEmpty());
    }

    // The store at start: the same file is an empty store or its rows, silently.
    TSnippetStore store;
    // The "alt" row set before the load must be gone afterwards, which shows the load replaces the
    // rows and, on failure, leaves the store empty instead of keeping them.
    store.setSnippetFile(path);
    store.setSnippets({{QStringLiteral("alt"), QStringLiteral("x")}});
    store.LoadSnippetFile();
    QCOMPARE(store.snippets(), file.rows());
}

// 100000 Windows-1252 lines of the form "k<i>=Text <i>" CR LF; writing must reproduce the input
// byte for byte.
void TestSnippets::manyLines() {
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "k" + QByteArray::number(i) + "=Text " + QByteArray::number(i) + "\r\n";
    const TSnippetFile file = TSnippetFile::fromBytes(bytes);
    QCOMPARE(file.rows().size(), 100000);
    QCOMPARE(file.rows().last(), (TSnippet{QStringLiteral("k99999"), QStringLiteral("Text 99999")}));
    QCOMPARE(file.toBytes(), bytes);
    TSnippetStore store;
    store.setSnippets(file.rows());
    // The upper-case key must find the last of 100000 rows, so the lookup ignores case over the
    // whole list.
    QCOMPARE(store.LookupSnippet("K99999"), QByteArray("Text 99999"));
}

// The store remembers the encoding of whatever it last read, by start-up load or by import, and
// save writes in it.
void TestSnippets::storeKeepsEncodingOfLastLoad() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroTB.ini"));
    const QByteArray utf16 = QByteArray("\xFF\xFE") + encoded(QStringLiteral("Ω=Omega\r\n"), QStringEncoder::Utf16LE);
    QVERIFY(writeBytes(path, utf16));
    TSnippetStore store;
    store.setSnippetFile(path);
    store.LoadSnippetFile();
    QCOMPARE(store.encoding(), Encoding::Utf16LE);
    // The first row holds the Ω snippet, so typing a key into the new-entry row creates row 1,
    // whose text column is then set.
    QVERIFY(store.setData(store.index(store.newEntryRow(), 0), QStringLiteral("gr")));
    QVERIFY(store.setData(store.index(1, 1), QStringLiteral("Grüße")));
    QVERIFY(store.save());
    QCOMPARE(fileBytes(path),
             QByteArray("\xFF\xFE") + encoded(QStringLiteral("Ω=Omega\r\ngr=Grüße\r\n"), QStringEncoder::Utf16LE));

    // An import of a file without a mark makes every later write Windows-1252.
    const QString plain = dir.filePath(QStringLiteral("plain.ini"));
    // 0xE4 has no mark before it, so the import reads Windows-1252 and the next save writes that.
    QVERIFY(writeBytes(plain, "a=\xe4\r\n"));
    QVERIFY(store.importFile(plain));
    QCOMPARE(store.encoding(), Encoding::Ansi);
    QVERIFY(store.save());
    QCOMPARE(fileBytes(path), QByteArray("a=\xe4\r\n"));

    // A start-up load of a missing file: empty, Windows-1252.
    QVERIFY(writeBytes(plain, "\xEF\xBB\xBF" "b=1\r\n"));
    QVERIFY(store.importFile(plain));
    QCOMPARE(store.encoding(), Encoding::Utf8);
    store.setSnippetFile(dir.filePath(QStringLiteral("none.ini")));
    store.LoadSnippetFile();
    QCOMPARE(store.snippets().size(), 0);
    QCOMPARE(store.encoding(), Encoding::Ansi);
}

// Each round forks a child that saves b then a in an endless loop; it never returns to the test
// and ends only by SIGKILL.
void TestSnippets::killDuringSaveLeavesOldOrNew() {
    // A child saves two large contents in turn and is killed at some moment
    // of it: the file is always one of the two whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroTB.ini"));
    QList<TSnippet> aRows;
    QList<TSnippet> bRows;
    for (int i = 0; i < 40000; ++i) {
        aRows.append({QStringLiteral("a%1").arg(i), QStringLiteral("Alter Text %1").arg(i)});
        bRows.append({QStringLiteral("b%1").arg(i), QStringLiteral("Neuer Text %1").arg(i)});
    }
    const TSnippetFile a(aRows);
    const TSnippetFile b(bRows);
    const QByteArray aBytes = a.toBytes();
    const QByteArray bBytes = b.toBytes();
    QVERIFY(a.save(path));
    // The sleep grows from 3 ms in round 0 to 52 ms in round 7, so the kill lands at different
    // points of a save.
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // Return values are ignored in the child; it only has to keep the file busy until it is
        // killed.
        if (child == 0) {
            for (;;) {
                b.save(path);
                a.save(path);
            }
        }
        ::usleep(3000 + round * 7000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = fileBytes(path);
        // On failure the message gives the round and the size of the file found.
        QVERIFY2(now == aBytes || now == bBytes, qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
    }
}

// Keys go in as Windows-1252 bytes and texts come back the same way; an empty result means no
// match.
void TestSnippets::lookup_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("letter case ignored") << QByteArray("mFg") << QByteArray("Mit freundlichen Gr\xfc\xdf" "en");
    // "mfg" equals "MFG" without case, and MFG is the earlier row, so the second row is never
    // returned.
    QTest::newRow("first match wins") << QByteArray("mfg") << QByteArray("Mit freundlichen Gr\xfc\xdf" "en");
    // The key bytes are upper-case Ü and ß in Windows-1252 and match the "Grüße" row without case.
    QTest::newRow("umlaut key") << QByteArray("GR\xdc\xdf" "E") << QByteArray("Viele Gr\xfc\xdf" "e");
    QTest::newRow("whole key only") << QByteArray("MF") << QByteArray();
    QTest::newRow("unknown") << QByteArray("xyz") << QByteArray();
    // A known key with empty text returns the same empty array as an unknown key.
    QTest::newRow("empty text") << QByteArray("LEER") << QByteArray();
    // The stored text is converted to Windows-1252 on the way out: € becomes 0x80 and Ω becomes
    // '?'.
    QTest::newRow("text in Windows-1252") << QByteArray("eur") << QByteArray("5 \x80 und 3 ?");
}

// Every case uses a fresh store holding the expansion snippets.
void TestSnippets::lookup() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, text);
    TSnippetStore store;
    store.setSnippets(expansionSnippets());
    QCOMPARE(store.LookupSnippet(key), text);
}

// The key is the run of characters just before the caret back to a blank or a line break; the case
// names list what ends it and what belongs to it.
void TestSnippets::expansion_data() {
    QTest::addColumn<QString>("before");   // '|' marks the caret
    QTest::addColumn<bool>("selection");
    QTest::addColumn<QString>("after");    // empty: nothing happens
    QTest::newRow("Gruß mfg") << "Gruß mfg|" << false << "Gruß Mit freundlichen Grüßen|";
    QTest::newRow("key in the middle") << "mfg| und mehr" << false << "Mit freundlichen Grüßen| und mehr";
    QTest::newRow("caret after a blank") << "Gruß mfg |" << false << "";
    QTest::newRow("caret at the start") << "|mfg" << false << "";
    QTest::newRow("empty text") << "|" << false << "";
    // 62 characters expand and 63 do not, so 62 is the longest key.
    QTest::newRow("62 characters") << "x " + kLongKey62 + "|" << false << "x 62 Zeichen|";
    QTest::newRow("63 characters") << "x " + kLongKey63 + "|" << false << "";
    QTest::newRow("selection") << "Gruß mfg|" << true << "";
    QTest::newRow("after a line feed") << "Gruß\nmfg|" << false << "Gruß\nMit freundlichen Grüßen|";
    // U+2029 is the paragraph separator that QTextDocument uses between blocks, and it ends a key
    // like a line feed.
    QTest::newRow("after a paragraph break") << QStringLiteral("Gruß\u2029mfg|") << false
                                             << QStringLiteral("Gruß\u2029Mit freundlichen Grüßen|");
    // A tab does not end the key, so the key is "Gruß\tmfg", which is unknown.
    QTest::newRow("tab belongs to the key") << "Gruß\tmfg|" << false << "";
    QTest::newRow("key with a tab") << "x \tab|" << false << "x mit Tab|";
    QTest::newRow("CR belongs to the key") << "\rmfg|" << false << "";
    QTest::newRow("unknown key") << "Gruß xyz|" << false << "";
    QTest::newRow("snippet with empty text") << "leer|" << false << "";
    // Ω is sent to the lookup as '?', the Windows-1252 replacement, and so finds the "?" snippet.
    QTest::newRow("key lost in Windows-1252") << "Ω|" << false << "Fragezeichen|";
    QTest::newRow("text through Windows-1252") << "eur|" << false << "5 € und 3 ?|";
}

void TestSnippets::expansion() {
    QFETCH(QString, before);
    QFETCH(bool, selection);
    QFETCH(QString, after);
    TSnippetStore store;
    store.setSnippets(expansionSnippets());
    // The caret position is where '|' stands; the marker is then removed to leave the plain text.
    const qsizetype caret = before.indexOf(QLatin1Char('|'));
    QString text = before;
    text.remove(caret, 1);
    // expand gets the text, caret, whether there is a selection, and a lookup callback; it returns
    // a replacement range and text, or nothing.
    const auto replacement = SnippetExpansion::expand(
        text, caret, selection, [&](const QByteArray& key) { return store.LookupSnippet(key); });
    if (after.isEmpty()) {
        QVERIFY(!replacement);
        return;
    }
    QVERIFY(replacement);
    // Applies the replacement and puts '|' right after the inserted text, so the caret is part of
    // the comparison with after.
    text.replace(replacement->start, replacement->length, replacement->text);
    text.insert(replacement->start + replacement->text.size(), QLatin1Char('|'));
    QCOMPARE(text, after);
}

void TestSnippets::expansionInEditor_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    // Caret 28 is the length of the result: 5 for "Gruß " plus 23 for the expansion; with
    // "Hallo\n" in front the caret is 6 plus 23, i.e. 29.
    QTest::newRow("F3") << "Gruß mfg" << int(Qt::NoModifier) << "Gruß Mit freundlichen Grüßen" << 28;
    QTest::newRow("Shift+F3") << "mfg" << int(Qt::ShiftModifier) << "Mit freundlichen Grüßen" << 23;
    QTest::newRow("second line") << "Hallo\nmfg" << int(Qt::NoModifier) << "Hallo\nMit freundlichen Grüßen" << 29;
    QTest::newRow("unknown key") << "Gruß abc" << int(Qt::NoModifier) << "Gruß abc" << 8;
}

void TestSnippets::expansionInEditor() {
    QFETCH(QString, typed);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, caret);
    TSnippetStore store;
    store.setSnippets(expansionSnippets());
    QPlainTextEdit editor;
    // The expander hooks F3 on the editor and reads keys from the store.
    TSnippetExpander expander(store, &editor);
    editor.setPlainText(typed);
    editor.moveCursor(QTextCursor::End);
    QSignalSpy changes(&editor, &QPlainTextEdit::textChanged);
    QTest::keyClick(&editor, Qt::Key_F3, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor.toPlainText(), text);
    QCOMPARE(editor.textCursor().position(), caret);
    QVERIFY(!editor.textCursor().hasSelection());
    // textChanged must fire when the key was replaced and stay silent when it was not.
    QCOMPARE(changes.isEmpty(), text == typed);

    // One undo step brings the key back.
    if (text != typed) {
        // The key removal and the insertion form one undo step.
        editor.undo();
        QCOMPARE(editor.toPlainText(), typed);
    }

    // With the key selected, F3 changes nothing.
    editor.setPlainText(typed);
    editor.selectAll();
    QTest::keyClick(&editor, Qt::Key_F3);
    QCOMPARE(editor.toPlainText(), typed);
}

// Rows edited in the store expand at once, with no save, and are lost if never saved.
void TestSnippets::unsavedRowExpandsAtOnce() {
    QTemporaryDir dir;
    TSnippetStore store;
    store.setSnippetFile(dir.filePath(QStringLiteral("PalaveroTB.ini")));
    QPlainTextEdit editor;
    TSnippetExpander expander(store, &editor);
    editor.insertPlainText(QStringLiteral("Gruß "));
    // No snippet "neu" exists yet, so this first F3 leaves the text as typed.
    QTest::keyClicks(&editor, QStringLiteral("neu"));
    QTest::keyClick(&editor, Qt::Key_F3);
    QCOMPARE(editor.toPlainText(), QStringLiteral("Gruß neu"));

    // With an empty store the new-entry row is 0; once a key is typed there, row 0 is the new
    // snippet and its text goes into the same row.
    QVERIFY(store.setData(store.index(store.newEntryRow(), TSnippetStore::KeyColumn), QStringLiteral("NEU")));
    QVERIFY(store.setData(store.index(0, TSnippetStore::TextColumn), QStringLiteral("ganz neuer Text")));
    QTest::keyClick(&editor, Qt::Key_F3);
    QCOMPARE(editor.toPlainText(), QStringLiteral("Gruß ganz neuer Text"));
    // Editing alone never creates the snippet file.
    QVERIFY(!QFile::exists(store.snippetFile()));

    // After a restart (a fresh load of the unsaved file) it is gone.
    TSnippetStore restarted;
    restarted.setSnippetFile(store.snippetFile());
    restarted.LoadSnippetFile();
    QCOMPARE(restarted.LookupSnippet("NEU"), QByteArray());
}

// Key edits are refused for a '=' or for a key that equals another row's key without case; the
// message quotes the other key as stored.
void TestSnippets::keyEdits_data() {
    QTest::addColumn<int>("row"); // -1: the new-entry row
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::newRow("new key") << 1 << "sg" << true << "";
    QTest::newRow("same key, other case, same row") << 0 << "Mfg" << true << "";
    QTest::newRow("duplicate, other case") << 1 << "mfg" << false << "Der Kurztext \"MFG\" ist bereits vorhanden.";
    QTest::newRow("duplicate in the new-entry row")
        << -1 << "LEER" << false << "Der Kurztext \"leer\" ist bereits vorhanden.";
    QTest::newRow("umlauts compared without case")
        << 0 << "GRÜSSE" << true << "";
    QTest::newRow("key with =") << 1 << "a=b" << false << "Ein Kurztext darf kein Gleichheitszeichen (=) enthalten.";
    // Row 2 already has an empty key, yet another empty key is accepted: empty keys are not
    // checked for duplicates.
    QTest::newRow("empty keys may repeat") << 1 << "" << true << "";
}

void TestSnippets::keyEdits() {
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    TSnippetStore store;
    store.setSnippets({{QStringLiteral("MFG"), QStringLiteral("1")},
                       {QStringLiteral("x"), QStringLiteral("2")},
                       {QString(), QString()},
                       {QStringLiteral("leer"), QString()}});
    const QList<TSnippet> before = store.snippets();
    QSignalSpy refused(&store, &TSnippetStore::editRefused);
    // Four rows are set, so the new-entry row is row 4 here.
    const int newEntry = store.newEntryRow();
    const int target = row < 0 ? newEntry : row;
    QCOMPARE(store.setData(store.index(target, TSnippetStore::KeyColumn), key), accepted);
    if (accepted) {
        QVERIFY(refused.isEmpty());
        // An empty key in the new-entry row would create no snippet, so there is nothing at that
        // index to check.
        if (target < newEntry || !key.isEmpty())
            QCOMPARE(store.snippets().at(target).key, key);
    } else {
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), message);
        // A refused edit leaves every row as it was and raises editRefused exactly once.
        QCOMPARE(store.snippets(), before);
    }
}

void TestSnippets::gridRows() {
    TSnippetStore store;
    TSnippetGrid grid(store);
    grid.show();
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    // An empty store still shows one row, the new-entry row.
    QCOMPARE(store.rowCount(), 1); // the new-entry row only

    // A key typed into the new-entry row, Tab, a text: one snippet, in that row.
    const QModelIndex entry = store.index(0, TSnippetStore::KeyColumn);
    grid.setCurrentIndex(entry);
    grid.edit(entry);
    QTest::keyClicks(grid.indexWidget(entry), QStringLiteral("neu"));
    QTest::keyClick(grid.indexWidget(entry), Qt::Key_Tab);
    const QModelIndex text = store.index(0, TSnippetStore::TextColumn);
    QCOMPARE(grid.currentIndex(), text);
    QVERIFY(grid.indexWidget(text));
    QTest::keyClicks(grid.indexWidget(text), QStringLiteral("Text"));
    // Writes the text still in the open editor into the store before the check.
    grid.commitOpenEditor();
    QCOMPARE(describe(store.snippets()), QStringLiteral("neu=Text"));
    QCOMPARE(store.rowCount(), 2);

    // Nothing entered leaves the new-entry row empty; a line break becomes a blank.
    QVERIFY(!store.setData(store.index(1, TSnippetStore::KeyColumn), QString()));
    QVERIFY(store.setData(store.index(1, TSnippetStore::TextColumn), QStringLiteral("zwei\r\nZeilen")));
    // CR and LF each become a blank, so "zwei\r\nZeilen" becomes "zwei  Zeilen" with two blanks.
    QCOMPARE(describe(store.snippets()), QStringLiteral("neu=Text|=zwei  Zeilen"));

    // Insert adds an empty row before the current one; Ctrl+Del removes the current row.
    grid.setCurrentIndex(store.index(1, TSnippetStore::KeyColumn));
    // Insert adds an empty row at row 1, pushing the old row 1 to row 2, and opens its key cell
    // for editing.
    QTest::keyClick(&grid, Qt::Key_Insert);
    QCOMPARE(describe(store.snippets()), QStringLiteral("neu=Text|=|=zwei  Zeilen"));
    QVERIFY(grid.isEditing());
    QTest::keyClicks(grid.indexWidget(store.index(1, TSnippetStore::KeyColumn)), QStringLiteral("x"));
    grid.commitOpenEditor();
    QCOMPARE(describe(store.snippets()), QStringLiteral("neu=Text|x=|=zwei  Zeilen"));
    grid.setCurrentIndex(store.index(2, TSnippetStore::TextColumn));
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(describe(store.snippets()), QStringLiteral("neu=Text|x="));
    // After the removal the current index stays at row 2, which is now the new-entry row; the next
    // Ctrl+Del must therefore do nothing.
    QCOMPARE(grid.currentIndex(), store.index(2, TSnippetStore::TextColumn));
    // The new-entry row cannot be removed.
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(describe(store.snippets()), QStringLiteral("neu=Text|x="));
}

// Checks the dialog's exact size, column width, captions, status text and popup menu order.
void TestSnippets::editorLayout() {
    TSnippetStore store;
    TFakeMessageBoxes boxes;
    TFormTextbausteine form(store, boxes);
    QCOMPARE(form.windowTitle(), QStringLiteral("Textbausteine"));
    QCOMPARE(form.size(), QSize(576, 342));
    QCOMPARE(store.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kurztext"));
    QCOMPARE(store.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Textbaustein"));
    QCOMPARE(form.ValueListEditorTB->columnWidth(0), 150);
    QCOMPARE(form.PanelBottom->height(), 41);
    QCOMPARE(form.BitBtnSave->text(), QStringLiteral("Speichern"));
    QCOMPARE(form.BitBtnClose->text(), QStringLiteral("S&chließen"));
    QCOMPARE(form.statusText(), QStringLiteral("Kurztext + F3  im Hauptfenster"));
    QStringList menu;
    for (QAction* a : form.PopupMenuDB->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(menu, QStringList({"Import", "Export", "-", "Schließen"}));

    // "S&chließen" and "Schließen" close with the Cancel result and keep the rows.
    store.setSnippets({{QStringLiteral("a"), QStringLiteral("1")}});
    form.show();
    form.BitBtnClose->click();
    QVERIFY(!form.isVisible());
    // A click on the close button must end the dialog as Rejected.
    QCOMPARE(form.result(), int(QDialog::Rejected));
    form.show();
    form.Schlien1->trigger();
    QVERIFY(!form.isVisible());
    QCOMPARE(store.LookupSnippet("A"), QByteArray("1"));
    // Closing must show no message.
    QVERIFY(boxes.boxes.isEmpty());
}

// Each save error is shown as one box: a fixed prefix, the path, CR LF and the reason.
void TestSnippets::saveFailure() {
    QTemporaryDir dir;
    TSnippetStore store;
    TFakeMessageBoxes boxes;
    TFormTextbausteine form(store, boxes);
    store.setSnippets({{QStringLiteral("MFG"), QStringLiteral("Grüße")}});

    // The folder is missing.
    const QString missing = dir.filePath(QStringLiteral("weg/PalaveroTB.ini"));
    store.setSnippetFile(missing);
    form.BitBtnSave->click();
    QCOMPARE(boxes.texts(), QStringList(QStringLiteral("Fehler beim Speichern der Textbausteine: ") + missing +
                                        QStringLiteral("\r\nDer Ordner existiert nicht.")));
    // The box carries no icon.
    QCOMPARE(boxes.boxes.at(0).icon, IMessageBoxes::Icon::None);
    QCOMPARE(describe(store.snippets()), QStringLiteral("MFG=Grüße"));

    // The disk is full in the middle of the write: the old file stays whole, no stray file.
    const QString path = dir.filePath(QStringLiteral("PalaveroTB.ini"));
    QVERIFY(writeBytes(path, "alt=1\r\n"));
    store.setSnippetFile(path);
    // The 100-character text is far more than the 16 bytes the limit allows, so the write fails
    // partway.
    store.setSnippets({{QStringLiteral("MFG"), QString(100, QLatin1Char('x'))}});
    boxes.boxes.clear();
    // withTinyFileLimit returns whatever body returns, so the lambda has to return something.
    withTinyFileLimit([&] {
        form.BitBtnSaveClick();
        return 0;
    });
    QCOMPARE(boxes.texts(), QStringList(QStringLiteral("Fehler beim Speichern der Textbausteine: ") + path +
                                        QStringLiteral("\r\nDie Datei ist zu groß für den Datenträger.")));
    QCOMPARE(fileBytes(path), QByteArray("alt=1\r\n"));
    // No temporary or partial file may remain beside the snippet file.
    QCOMPARE(filesIn(dir.path()), QStringList(QStringLiteral("PalaveroTB.ini")));

    // A save that works shows nothing.
    boxes.boxes.clear();
    form.BitBtnSaveClick();
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(fileBytes(path), "MFG=" + QByteArray(100, 'x') + "\r\n");
}

void TestSnippets::importAndExport() {
    QTemporaryDir dir;
    TSnippetStore store;
    TFakeMessageBoxes boxes;
    TFormTextbausteine form(store, boxes);
    QList<TFormTextbausteine::FileDialogKind> asked;
    QString chosen;
    // The injected chooser stands in for the file dialog; it records which kind was asked for and
    // returns chosen, where an empty string acts as cancel.
    form.setFileChooser([&](QWidget* parent, TFormTextbausteine::FileDialogKind kind) {
        asked << kind;
        // QCOMPARE returns from the function it is in on failure, so it is wrapped in a void
        // lambda inside the chooser, which returns a QString.
        [&] { QCOMPARE(parent, &form); }();
        return chosen;
    });
    store.setSnippetFile(dir.filePath(QStringLiteral("PalaveroTB.ini")));
    store.setSnippets({{QStringLiteral("alt"), QStringLiteral("1")}});

    const QString in = dir.filePath(QStringLiteral("in.ini"));
    QVERIFY(writeBytes(in, QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ω=Omega\r\nmfg=Grüße\r\n").toUtf8()));
    // Cancelled: nothing happens.
    form.Import1->trigger();
    QCOMPARE(describe(store.snippets()), QStringLiteral("alt=1"));
    chosen = in;
    form.Import1->trigger();
    QCOMPARE(describe(store.snippets()), QStringLiteral("Ω=Omega|mfg=Grüße"));
    // Lookup returns Windows-1252 bytes even though the imported file was UTF-8.
    QCOMPARE(store.LookupSnippet("MFG"), QByteArray("Gr\xfc\xdf" "e"));
    QVERIFY(!QFile::exists(store.snippetFile())); // only "Speichern" writes the snippet file

    const QString out = dir.filePath(QStringLiteral("out.ini"));
    chosen = out;
    form.Export1->trigger();
    // The export writes in the encoding of the last import, so with the same rows the bytes equal
    // the input file.
    QCOMPARE(fileBytes(out), fileBytes(in)); // in the encoding of the import
    // Two Open requests, one cancelled and one answered, then one Save.
    QCOMPARE(asked, (QList<TFormTextbausteine::FileDialogKind>{TFormTextbausteine::FileDialogKind::Open,
                                                              TFormTextbausteine::FileDialogKind::Open,
                                                              TFormTextbausteine::FileDialogKind::Save}));
    QVERIFY(boxes.boxes.isEmpty());
}

void TestSnippets::importFailureKeepsGrid_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "weg.ini" << "Die Datei existiert nicht.";
    QTest::newRow("folder") << "ordner.ini" << "Unter diesem Namen besteht ein Ordner.";
}

void TestSnippets::importFailureKeepsGrid() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The folder exists for both rows, but only the "folder" row picks it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner.ini")));
    TSnippetStore store;
    TFakeMessageBoxes boxes;
    TFormTextbausteine form(store, boxes);
    const QString path = dir.filePath(name);
    form.setFileChooser([&](QWidget*, TFormTextbausteine::FileDialogKind) { return path; });
    // The snippet file starts in UTF-8, so a kept encoding after the failed import is visible as
    // Utf8 and not the default Ansi.
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + "a=1\r\n";
    QVERIFY(writeBytes(dir.filePath(QStringLiteral("PalaveroTB.ini")), utf8));
    store.setSnippetFile(dir.filePath(QStringLiteral("PalaveroTB.ini")));
    store.LoadSnippetFile();

    // Calls the import handler directly instead of through its menu action.
    form.Import1Click();
    QCOMPARE(boxes.texts(), QStringList(QStringLiteral("Fehler beim Importieren der Textbausteine: ") + path +
                                        QStringLiteral("\r\n") + reason));
    QCOMPARE(describe(store.snippets()), QStringLiteral("a=1"));
    QCOMPARE(store.encoding(), Encoding::Utf8);
    QCOMPARE(store.LookupSnippet("A"), QByteArray("1"));
}

void TestSnippets::exportFailure() {
    QTemporaryDir dir;
    TSnippetStore store;
    TFakeMessageBoxes boxes;
    TFormTextbausteine form(store, boxes);
    const QString path = dir.filePath(QStringLiteral("ordner.ini"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ordner.ini")));
    // The export target is a folder, so the write must fail with the folder message.
    form.setFileChooser([&](QWidget*, TFormTextbausteine::FileDialogKind) { return path; });
    store.setSnippets({{QStringLiteral("a"), QStringLiteral("1")}});
    form.Export1Click();
    QCOMPARE(boxes.texts(), QStringList(QStringLiteral("Fehler beim Exportieren der Textbausteine: ") + path +
                                        QStringLiteral("\r\nUnter diesem Namen besteht ein Ordner.")));
    QCOMPARE(describe(store.snippets()), QStringLiteral("a=1"));
}

void TestSnippets::ctrlIShowsPath() {
    TSnippetStore store;
    TFakeMessageBoxes boxes;
    TFormTextbausteine form(store, boxes);
    store.setSnippetFile(QStringLiteral("/daten/Korvel/Palavero/PalaveroTB.ini"));
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.statusText(), QStringLiteral("Kurztext + F3  im Hauptfenster"));
    // Also while a cell is being edited: the window sees the key first.
    const QModelIndex cell = store.index(0, 0);
    form.ValueListEditorTB->setCurrentIndex(cell);
    form.ValueListEditorTB->edit(cell);
    QWidget* editor = form.ValueListEditorTB->indexWidget(cell);
    QVERIFY(editor);
    // The key is sent to the cell editor; the dialog must still handle it.
    QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(form.statusText(), QStringLiteral("/daten/Korvel/Palavero/PalaveroTB.ini"));
    // The shortcut must not type into the cell, and committing the editor afterwards must add no
    // row.
    QVERIFY(store.snippets().isEmpty()); // the key typed nothing into the cell
    form.ValueListEditorTB->commitOpenEditor();
    QVERIFY(store.snippets().isEmpty());
    // It stays, also over a close and a new show.
    form.reject();
    form.show();
    QCOMPARE(form.statusText(), QStringLiteral("/daten/Korvel/Palavero/PalaveroTB.ini"));
}

// Closing the dialog with an edit still open commits that edit first, under the same rules as any
// other edit.
void TestSnippets::closeCommitsOpenEdit() {
    TSnippetStore store;
    TFakeMessageBoxes boxes;
    TFormTextbausteine form(store, boxes);
    store.setSnippets({{QStringLiteral("MFG"), QStringLiteral("1")}});
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Typed into the new-entry row, then closed with the keyboard (Alt+C): the row counts.
    const QModelIndex key = store.index(store.newEntryRow(), TSnippetStore::KeyColumn);
    form.ValueListEditorTB->setCurrentIndex(key);
    form.ValueListEditorTB->edit(key);
    QTest::keyClicks(form.ValueListEditorTB->indexWidget(key), QStringLiteral("sg"));
    // Rejecting commits "sg" into the new-entry row, which creates a snippet with empty text.
    form.reject();
    QCOMPARE(describe(store.snippets()), QStringLiteral("MFG=1|sg="));

    // A duplicate typed and closed: refused, the message comes once the edit is over.
    form.show();
    const QModelIndex second = store.index(1, TSnippetStore::KeyColumn);
    form.ValueListEditorTB->setCurrentIndex(second);
    form.ValueListEditorTB->edit(second);
    // Sets the cell editor's text through its "text" property, without typing.
    form.ValueListEditorTB->indexWidget(second)->setProperty("text", QStringLiteral("mfg"));
    form.reject();
    QCOMPARE(describe(store.snippets()), QStringLiteral("MFG=1|sg="));
    // QTRY_COMPARE keeps polling with the event loop running, since the refusal message appears
    // only after the edit has ended.
    QTRY_COMPARE(boxes.texts(), QStringList(QStringLiteral("Der Kurztext \"MFG\" ist bereits vorhanden.")));
}

PALAVERO_TEST_MAIN(TestSnippets)
#include "tst_snippets.moc"
