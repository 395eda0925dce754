/*
 * Checks the core helpers against fixed cases and against reference implementations doing the same
 * work. Covered are the 8-bit text conversion, trimming, escaped names, delimited lists,
 * timestamps, file replacement, application titles, the block sequence, the byte set and name
 * ordering. Each slot named X_data fills QTest rows that the slot X fetches one row at a time. The
 * file-replace tests work in a QTemporaryDir. One of them narrows the process's file size limit
 * with TFileSizeLimit inside an inner scope only, so every later write and read runs without it.
 * TBlockSequence is compared step by step with a std::vector, and TNameOrder keys with a pair of
 * QCollator instances.
 */
#include "common/FileSizeLimit.h"
#include "common/TestMain.h"

#include "core/Ansi.h"
#include "core/AppTitle.h"
#include "core/BlockSequence.h"
#include "core/ByteSet.h"
#include "core/FileReplace.h"
#include "core/NameOrder.h"
#include "core/TextUtil.h"
#include "core/Timestamp.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <random>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

// QTest runs each private slot as one test. A slot whose name ends in _data is not a test: it
// supplies the rows for the slot of the same name without the suffix.
class TestCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unicodeBoundary();
    void trim_data();
    void trim();
    void visibleName_data();
    void visibleName();
    void splitDelimited_data();
    void splitDelimited();
    void timestamp();
    void fileReplaceKeepsOldFileOnFailure();
    void fileReplaceFailedLastWrite();
    void fileReplaceLeftovers();
    void fileReplaceReason_data();
    void fileReplaceReason();
    void appTitle_data();
    void appTitle();
    void blockSequenceMatchesVector_data();
    void blockSequenceMatchesVector();
    void byteSetTellsApart_data();
    void byteSetTellsApart();
    void nameOrderIsTheCollation_data();
    void nameOrderIsTheCollation();
    void nameOrderRanksOnlyCharacterByCharacter_data();
    void nameOrderRanksOnlyCharacterByCharacter();
    void nameOrderSkipsPunctuationFirst_data();
    void nameOrderSkipsPunctuationFirst();
};

void TestCore::unicodeBoundary() {
    // Umlauts, ß and the euro sign each map to one byte. The check mark has no byte in this code,
    // so it becomes '?'.
    QCOMPARE(Ansi::fromUnicode(QStringLiteral("Grüße €5 ✓")), QByteArray("Gr\xfc\xdf" "e \x80" "5 ?"));
    QCOMPARE(Ansi::toUnicode(QByteArray("Gr\xfc\xdf" "e \x80")), QStringLiteral("Grüße €"));
    // Every byte sequence round-trips: the five unassigned bytes map one to one.
    QByteArray all;
    // All 256 byte values, in order, so the round trip covers every single byte, including the
    // unassigned ones.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(Ansi::fromUnicode(Ansi::toUnicode(all)), all);
    // A four-byte UTF-8 character is two UTF-16 units, yet it yields a single '?' rather than one
    // per unit.
    QCOMPARE(Ansi::fromUnicode(QString::fromUtf8("\xF0\x9F\x98\x80")), QByteArray("?"));
}

// Blanks and control bytes are stripped at both ends only; the inner blank of "a b" stays. Bytes
// above 0x7F, such as 0xA0, are kept. Input made only of blanks gives an empty array.
void TestCore::trim_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("blanks") << QByteArray("  a b  ") << QByteArray("a b");
    QTest::newRow("controls") << QByteArray("\r\n\ta\x01") << QByteArray("a");
    QTest::newRow("empty") << QByteArray("  \t ") << QByteArray();
    QTest::newRow("high bytes stay") << QByteArray("\xa0x\xa0") << QByteArray("\xa0x\xa0");
}

void TestCore::trim() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(TextUtil::trim(in), out);
    // The QString overload must agree. fromLatin1 maps each byte to the same code point, so 0xA0
    // becomes U+00A0, and it must survive there too.
    QCOMPARE(TextUtil::trim(QString::fromLatin1(in)), QString::fromLatin1(out));
}

// Invisible or easily confused characters appear as a backslash, a u and four uppercase hex
// digits. A single inner space stays. A space at either end, or the second of two spaces, is
// escaped, as the " PC  04 " row shows.
void TestCore::visibleName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("PC-04") << QStringLiteral("PC-04");
    QTest::newRow("umlauts and one space") << QStringLiteral("Büro Süd") << QStringLiteral("Büro Süd");
    QTest::newRow("no-break space") << QStringLiteral("PC-04\u00a0") << QStringLiteral("PC-04\\u00A0");
    QTest::newRow("soft hyphen") << QStringLiteral("PC\u00ad-04") << QStringLiteral("PC\\u00AD-04");
    QTest::newRow("C1 and DEL") << QStringLiteral("PC\u0081\u009d\u007f") << QStringLiteral("PC\\u0081\\u009D\\u007F");
    QTest::newRow("control") << QStringLiteral("PC\t04\r\n") << QStringLiteral("PC\\u000904\\u000D\\u000A");
    QTest::newRow("dashes") << QStringLiteral("PC\u201304\u2014") << QStringLiteral("PC\\u201304\\u2014");
    QTest::newRow("quotes") << QStringLiteral("\u2039PC\u203a\u2019") << QStringLiteral("\\u2039PC\\u203A\\u2019");
    QTest::newRow("spaces at the ends and doubled") << QStringLiteral(" PC  04 ")
                                                    << QStringLiteral("\\u0020PC \\u002004\\u0020");
    QTest::newRow("zero-width space") << QStringLiteral("PC\u200b04") << QStringLiteral("PC\\u200B04");
    // A name cannot spell the shown form of another.
    QTest::newRow("backslash") << QStringLiteral("PC-04\\u00A0") << QStringLiteral("PC-04\\\\u00A0");
}

void TestCore::visibleName() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(TextUtil::visibleName(name), shown);
    // The same in the system's code, where the name has one.
    if (Ansi::toUnicode(Ansi::fromUnicode(name)) == name)
        QCOMPARE(TextUtil::visibleName(Ansi::fromUnicode(name)), Ansi::fromUnicode(shown));
}

// Items split at commas and at blanks outside quotes, and blanks around items are dropped. A
// quoted item keeps its blanks, and a doubled quote inside it stands for one quote character.
void TestCore::splitDelimited_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("items");
    using L = QList<QByteArray>;
    QTest::newRow("two names") << QByteArray("PC1, PC2") << L{"PC1", "PC2"};
    QTest::newRow("blanks around comma") << QByteArray(" PC1 , PC2 ") << L{"PC1", "PC2"};
    QTest::newRow("blank splits") << QByteArray("PC 1") << L{"PC", "1"};
    QTest::newRow("quoted") << QByteArray("\"PC 1\",PC2") << L{"PC 1", "PC2"};
    QTest::newRow("doubled quote") << QByteArray("\"a\"\"b\",c") << L{"a\"b", "c"};
    // Empty items between, before or after commas are kept as empty entries.
    QTest::newRow("empty item") << QByteArray("a,,b") << L{"a", "", "b"};
    QTest::newRow("trailing comma") << QByteArray("PC1,PC2,") << L{"PC1", "PC2", ""};
    QTest::newRow("leading comma") << QByteArray(",a") << L{"", "a"};
    // An empty or blank-only text gives no items at all, not one empty item. Compare this with the
    // trailing comma row, which does produce an empty last item.
    QTest::newRow("empty") << QByteArray("") << L{};
    QTest::newRow("only blanks") << QByteArray(" \t ") << L{};
    QTest::newRow("star") << QByteArray("PC1,*") << L{"PC1", "*"};
    // The length 5 keeps the NUL and the "c" in the array. The split must stop at the NUL, so "c"
    // never appears.
    QTest::newRow("nul ends") << QByteArray("a,b\0c", 5) << L{"a", "b"};
    // A quote that is never closed runs to the end of the text and yields its content without the
    // quote.
    QTest::newRow("unterminated quote") << QByteArray("\"abc") << L{"abc"};
}

void TestCore::splitDelimited() {
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, items);
    QCOMPARE(TextUtil::splitDelimited(text), items);
}

void TestCore::timestamp() {
    const QDateTime when(QDate(2014, 11, 24), QTime(9, 15, 2));
    // German gives day.month.year with a zero-padded 24-hour time.
    QCOMPARE(Timestamp::text(when, QLocale(QLocale::German, QLocale::Germany)),
             QStringLiteral("24.11.2014 09:15:02"));
    const QString us = Timestamp::text(when, QLocale(QLocale::English, QLocale::UnitedStates));
    // For the US locale the test pins only the date prefix and the seconds, and no zone name may
    // appear. The rest of the time format is left open.
    QVERIFY2(us.startsWith(QStringLiteral("11/24/2014 ")), qPrintable(us));
    QVERIFY2(!us.contains(QLatin1String("UTC")) && us.contains(QLatin1String(":02")), qPrintable(us));
}

void TestCore::fileReplaceKeepsOldFileOnFailure() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.ini"));
    // The second write replaces the first content entirely, with the CRLF kept byte for byte.
    QVERIFY(FileReplace::write(path, "old"));
    QVERIFY(FileReplace::write(path, "new\r\n"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new\r\n"));
    f.close();
    // A folder that does not exist cannot take the new file.
    QVERIFY(!FileReplace::write(dir.filePath(QStringLiteral("missing/store.ini")), "x"));
#ifdef Q_OS_UNIX
    // Root ignores directory permissions, so the read-only-folder case runs only for other users.
    if (::geteuid() != 0) {
        // With the folder read-only, no new file can be created beside the target, so the replace
        // fails and the old content must remain. Write permission is restored afterwards so that
        // QTemporaryDir can remove the folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!FileReplace::write(path, "lost"));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new\r\n"));
    }
#endif
}

namespace {
// Returns a marker instead of empty bytes when the file cannot be opened. This way a missing file
// never equals an expected empty content.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

// The file system refuses the bytes after the first few (a full disk, here a
// file size limit): the write that fails is the last one, which a buffered file
// leaves to its final flush. The old file stays whole, no new file remains, and
// the reason is the system's.
void TestCore::fileReplaceFailedLastWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroGroups.ini"));
    const QByteArray old = "[Vertrieb]\r\nMembers=PC1,PC2,\r\n\r\n";
    // The old file is written before any limit exists, so it is whole before the failing replace.
    QVERIFY(FileReplace::write(path, old));
    // Checked after writing the old file. Systems without the limit skip the rest of the test.
    if (!TFileSizeLimit::available())
        QSKIP("a file size limit is a POSIX means");
    QString reason;
    bool written = false;
    {
        // The scope ends before the checks below. That lifts the 16-byte limit and restores the
        // SIGXFSZ handler before the file is read back and the folder listed.
        TFileSizeLimit full(16);
        QVERIFY(full.ok());
        // 200 bytes exceed the 16-byte limit, so the system refuses everything past byte 16 and
        // the replace must report failure with a reason.
        written = FileReplace::write(path, QByteArray(200, 'x'), &reason);
    }
    QVERIFY(!written);
    QCOMPARE(reason, QStringLiteral("Die Datei ist zu groß für den Datenträger."));
    QCOMPARE(fileBytes(path), old);
    // Only the target is listed, so the temporary file of the failed replace was removed as well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("PalaveroGroups.ini")});
}

// Only files of the program's own naming that were written before this start
// go: the user's files that look alike, and a replace running now, stay.
void TestCore::fileReplaceLeftovers() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroGroups.ini"));
    // These two match the leftover pattern: the target's name, exactly six letters or digits, and
    // the fixed suffix. "zzzzzz" qualifies as well as mixed case.
    const QStringList left = {QStringLiteral("PalaveroGroups.ini.Ab12Cd.palavero-neu"),
                              QStringLiteral("PalaveroGroups.ini.zzzzzz.palavero-neu")};
    // Each one breaks the pattern in one way: another suffix, a hyphen in the six characters,
    // seven characters, another base name, or a leading extra character.
    const QStringList kept = {
        QStringLiteral("PalaveroGroups.ini"),        QStringLiteral("PalaveroGroups.ini.bak"),
        QStringLiteral("PalaveroGroups.ini.sicher"), QStringLiteral("PalaveroGroups.ini.backup"),
        QStringLiteral("PalaveroGroups.ini.Ab12Cd"), QStringLiteral("PalaveroGroups.ini.Ab-2Cd.palavero-neu"),
        QStringLiteral("PalaveroGroups.ini.Ab12Cde.palavero-neu"), QStringLiteral("PalaveroTB.ini.Ab12Cd.palavero-neu"),
        QStringLiteral("xPalaveroGroups.ini.Ab12Cd.palavero-neu")};
    const QString running = QStringLiteral("PalaveroGroups.ini.NeW123.palavero-neu");
    // Backdating every file a minute before the program's start marks it as older than this run.
    // The "running" file keeps its current time, so it counts as a replace in progress.
    const QDateTime beforeStart = FileReplace::programStart().addSecs(-60);
    for (const QString& name : left + kept + QStringList{running}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("x") == 1 && f.flush());
        if (name != running)
            QVERIFY(f.setFileTime(beforeStart, QFileDevice::FileModificationTime));
    }
    // Returns how many files it removed, here the two in `left`.
    QCOMPARE(FileReplace::removeLeftovers(path), 2);
    QStringList expected = kept + QStringList{running};
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    // A target in a missing folder removes nothing and reports 0 rather than failing.
    QCOMPARE(FileReplace::removeLeftovers(dir.filePath(QStringLiteral("missing/none.ini"))), 0);
    // A replace names its new file so, and leaves none behind.
    QVERIFY(FileReplace::write(path, "neu"));
    // The replace's own temporary file is gone after success, so the listing is unchanged.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
}

void TestCore::fileReplaceReason_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("reason");
    // The rows cover paths under the temporary folder where "folder" is a directory and "file" a
    // regular file, created in the slot below.
    QTest::newRow("missing folder") << QStringLiteral("missing/store.ini")
                                    << QStringLiteral("Der Ordner existiert nicht.");
    QTest::newRow("a folder of that name") << QStringLiteral("folder")
                                           << QStringLiteral("Unter diesem Namen besteht ein Ordner.");
    QTest::newRow("a file as folder") << QStringLiteral("file/store.ini")
                                      << QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
}

void TestCore::fileReplaceReason() {
    QFETCH(QString, relativePath);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(FileReplace::write(dir.filePath(QStringLiteral("file")), "x"));
    // Starts from a marker so that a failure which sets no reason would show up in the comparison.
    QString got = QStringLiteral("untouched");
    QVERIFY(!FileReplace::write(dir.filePath(relativePath), "new", &got));
    QCOMPARE(got, reason);
    // Success leaves the reason alone.
    QVERIFY(FileReplace::write(dir.filePath(QStringLiteral("ok.ini")), "new", &got));
    QCOMPARE(got, reason);
}

void TestCore::appTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown"); // tray tooltip and box captions
    // NetMsg.exe keeps its capital N and lowercases the rest. The title is also what is shown.
    QTest::newRow("windows style") << QStringLiteral("C:/Programme/NetMsg.exe") << QStringLiteral("Netmsg")
                                   << QStringLiteral("Netmsg");
    // An all-lowercase name stays lowercase as the title but is shown with a capital first letter.
    QTest::newRow("linux") << QStringLiteral("/usr/bin/palavero") << QStringLiteral("palavero")
                           << QStringLiteral("Palavero");
    // Only the part before the first dot counts, and an all-caps name is lowercased after its
    // first letter.
    QTest::newRow("two dots") << QStringLiteral("/x/PALAVERO.bin.old") << QStringLiteral("Palavero")
                              << QStringLiteral("Palavero");
}

void TestCore::appTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCOMPARE(AppTitle::fromExecutable(path), title);
    QCOMPARE(AppTitle::shown(path), shown);
}

void TestCore::blockSequenceMatchesVector_data() {
    QTest::addColumn<int>("inserts");
    // 0 means no erases at all; with 1, every insert is followed by an erase.
    QTest::addColumn<int>("eraseEvery"); // one range erase after so many inserts
    QTest::newRow("within one block") << 5 << 3;
    QTest::newRow("many splits") << 3000 << 0;
    QTest::newRow("splits and erases") << 3000 << 7;
    // Erasing after every insert often empties the sequence and then fills it again.
    QTest::newRow("erased to nothing and refilled") << 200 << 1;
}

// Random inserts, range erases and sorted lookups against a std::vector doing the same.
void TestCore::blockSequenceMatchesVector() {
    QFETCH(int, inserts);
    QFETCH(int, eraseEvery);
    TBlockSequence<int, 4> blocks; // small blocks: many splits
    std::vector<int> plain;
    // The fixed seed 7 makes every run draw the same numbers, so a failure repeats exactly.
    std::mt19937 random(7);
    // Size, indexed access and the forEach order must all agree with the vector.
    const auto same = [&] {
        if (blocks.size() != plain.size())
            return false;
        std::vector<int> seen;
        blocks.forEach([&seen](int v) { seen.push_back(v); });
        for (size_t i = 0; i < plain.size(); ++i) {
            if (blocks[i] != plain[i])
                return false;
        }
        return seen == plain;
    };
    for (int n = 0; n < inserts; ++n) {
        // Sorted inserts where lowerBound says, as the target list does.
        const int value = int(random() % 1000);
        // The comparator takes an element and the key, and lowerBound must give the first index
        // whose element is not less than the value, as std::lower_bound does on the vector.
        const size_t at = blocks.lowerBound(value, [](int e, int k) { return e < k; });
        QCOMPARE(at, size_t(std::lower_bound(plain.begin(), plain.end(), value) - plain.begin()));
        blocks.insert(at, value);
        plain.insert(plain.begin() + std::ptrdiff_t(at), value);
        // The check n % eraseEvery == 0 includes n == 0, so the first insert is already followed
        // by an erase. The emptiness check keeps the modulo by plain.size() from dividing by zero.
        if (eraseEvery && n % eraseEvery == 0 && !plain.empty()) {
            const size_t first = random() % plain.size();
            // `last` lies in [first, size], so the range may be empty or may reach the end. For
            // example, size 10 and first 7 give last in 7..10.
            const size_t last = first + random() % (plain.size() - first + 1);
            blocks.erase(first, last);
            plain.erase(plain.begin() + std::ptrdiff_t(first), plain.begin() + std::ptrdiff_t(last));
        }
        // The full comparison walks everything, so it runs only every 97 inserts and after the
        // last one.
        if (n % 97 == 0 || n == inserts - 1)
            QVERIFY(same());
    }
    // Every value drawn is below 1000, so the lower bound of 1000 is one past the end.
    QCOMPARE(blocks.lowerBound(1000, [](int e, int k) { return e < k; }), blocks.size());
    blocks.push_back(2000);
    QCOMPARE(blocks[blocks.size() - 1], 2000);
    // Erasing the whole range must leave it empty, and a lower bound on an empty sequence is 0.
    blocks.erase(0, blocks.size());
    QVERIFY(blocks.empty());
    QCOMPARE(blocks.lowerBound(5, [](int e, int k) { return e < k; }), size_t(0));
    blocks.clear();
}

void TestCore::byteSetTellsApart_data() {
    QTest::addColumn<QByteArray>("listed");
    QTest::addColumn<QByteArray>("other");
    QTest::newRow("short names") << QByteArray("PC-01") << QByteArray("PC-02");
    QTest::newRow("letter case") << QByteArray("buero") << QByteArray("BUERO");
    // A trailing zero byte is content. "ab" and "ab" plus a NUL are different members, which a
    // comparison up to the first NUL would miss.
    QTest::newRow("trailing zero byte") << QByteArray("ab") << QByteArray("ab\0", 3);
    QTest::newRow("zero bytes only") << QByteArray("\0", 1) << QByteArray("\0\0", 2);
    QTest::newRow("empty and zero byte") << QByteArray("") << QByteArray("\0", 1);
    // Adding a NUL brings the second name to 16 bytes, so the pair sits on either side of the
    // 16-byte length.
    QTest::newRow("15 and 16 bytes") << QByteArray("ABCDEFGHIJKLMNO") << QByteArray("ABCDEFGHIJKLMNO\0", 16);
    QTest::newRow("long names") << QByteArray("Arbeitsplatz-Buchhaltung-01") << QByteArray("Arbeitsplatz-Buchhaltung-02");
    QTest::newRow("umlauts") << QByteArray("B\xfcro") << QByteArray("B\xfcro ");
}

// Names that differ in any byte, or only in length, are different members, on
// both sides of the length where the hashing changes.
void TestCore::byteSetTellsApart() {
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, other);
    TByteSet set;
    // insert reports true only for a new member. The repeated insert below reports false and
    // leaves the size at one.
    QVERIFY(set.insert(listed));
    QVERIFY(!set.insert(listed));
    QVERIFY(set.contains(listed));
    QVERIFY(!set.contains(other));
    QVERIFY(set.insert(other));
    QCOMPARE(set.size(), 2);
    QVERIFY(set.remove(listed));
    QVERIFY(!set.contains(listed));
    QVERIFY(set.contains(other));
    // Removing a member that is already gone reports false.
    QVERIFY(!set.remove(listed));
    // A copy of the bytes (no shared data) is the same member.
    QVERIFY(set.contains(QByteArray(other.constData(), other.size())));
    const size_t seed = 12345;
    // The hash depends only on the bytes and the seed, not on which QByteArray holds them.
    QCOMPARE(TByteSet::hash(listed, seed), TByteSet::hash(QByteArray(listed.constData(), listed.size()), seed));
}

namespace {

// Draws `count` names, each 0 to maxLength characters long (both inclusive), from `alphabet`. The
// same seed gives the same list, so every run checks the same names; empty names can occur.
QStringList randomNames(const QString& alphabet, int count, int maxLength, unsigned seed) {
    std::mt19937 random(seed);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QString name;
        const int length = int(random() % unsigned(maxLength + 1));
        for (int j = 0; j < length; ++j)
            name += alphabet.at(qsizetype(random() % unsigned(alphabet.size())));
        names << name;
    }
    return names;
}

// All characters from kFirstRanked to kLastRanked inclusive, the range that TNameOrder ranks.
QString printableAscii() {
    QString chars;
    for (char16_t c = TNameOrder::kFirstRanked; c <= TNameOrder::kLastRanked; ++c)
        chars += QChar(c);
    return chars;
}

// The reference order: the German collation ignoring case and punctuation,
// then, for names equal so, the one that weighs punctuation.
struct TGermanNames {
    QCollator skipping = TNameOrder::germanCollator(true);
    QCollator full = TNameOrder::germanCollator(false);
    // The punctuation-ignoring collator decides first. Only its ties reach the full collator, so a
    // hyphen can order "a-b" against "ab" but never outweighs letters or digits.
    int compare(const QString& a, const QString& b) const {
        const int first = skipping.compare(a, b);
        return first != 0 ? first : full.compare(a, b);
    }
};

int sign(int v) {
    // Maps any comparison result to -1, 0 or 1, since collators and keys need not return those
    // exact magnitudes.
    return (v > 0) - (v < 0);
}

} // namespace

void TestCore::nameOrderIsTheCollation_data() {
    QTest::addColumn<QStringList>("names");
    const QString ascii = printableAscii();
    // Every name of up to two characters: each pair of characters, and each
    // character against a name it begins.
    QStringList shortNames{QString()};
    for (const QChar a : ascii) {
        shortNames << QString(a);
        for (const QChar b : ascii)
            shortNames << QString(a) + b;
    }
    QTest::newRow("all names of one and two characters") << shortNames;
    // Each row has its own seed, so the three random lists differ from each other.
    QTest::newRow("computer names") << randomNames(QStringLiteral("PCpc-_.0123456789"), 3000, 8, 1);
    QTest::newRow("any printable characters") << randomNames(ascii, 3000, 12, 2);
    // Names beyond ASCII meet ASCII names: these compare by the sort key.
    QTest::newRow("umlauts, sharp s and accents among ASCII")
        << randomNames(QStringLiteral("aAoOuUsSeEäÄöÖüÜßéÉ -<>"), 3000, 6, 3);
}

// The order of keys is the German collation's order ignoring case and at first punctuation, for every
// pair of names: sorted by the collation, each name compares with the next
// as the collation compares them.
void TestCore::nameOrderIsTheCollation() {
#ifdef Q_OS_WIN
    QSKIP("names are compared by the collation itself here, with no ranks or sort keys");
#endif
    QFETCH(QStringList, names);
    const TGermanNames german;
    // Sorts by the reference order, keeping equal names in input order, so that only neighbours
    // need comparing below.
    std::stable_sort(names.begin(), names.end(),
                     [&german](const QString& a, const QString& b) { return german.compare(a, b) < 0; });
    TNameOrder order;
    std::vector<TNameOrder::Key> keys;
    for (const QString& name : names)
        keys.push_back(order.key(name));
    for (size_t i = 1; i < keys.size(); ++i) {
        const QString& before = names[qsizetype(i - 1)];
        const QString& after = names[qsizetype(i)];
        // Names the reference calls equal give 0, so their keys must tie as well.
        const int expected = sign(german.compare(before, after));
        QVERIFY2(sign(order.compare(keys[i - 1], keys[i])) == expected,
                 qPrintable(QStringLiteral("\"%1\" against \"%2\"").arg(before, after)));
        // Swapped arguments must give the opposite sign.
        QCOMPARE(sign(order.compare(keys[i], keys[i - 1])), -expected);
    }
    // A key keeps the name's original text, not a folded form.
    QCOMPARE(keys.front().text(), names.front());
}

void TestCore::nameOrderRanksOnlyCharacterByCharacter_data() {
    QTest::addColumn<bool>("skipPunctuation");
    QTest::newRow("German, every character counts") << false;
    // "a-b" and "ab" are one name to it: the hyphen has no rank.
    QTest::newRow("punctuation skipped") << true;
}

void TestCore::nameOrderRanksOnlyCharacterByCharacter() {
    QFETCH(bool, skipPunctuation);
    // The optional is empty when the collation cannot be expressed as one rank per character.
    const std::optional<TNameOrder::Ranks> ranks = TNameOrder::rankCharacters(TNameOrder::germanCollator(skipPunctuation));
#ifdef Q_OS_WIN
    // Windows weighs a hyphen or an apostrophe inside a word less than alone
    // ("word sort"): names compare by the collation itself there.
    if (!ranks && !skipPunctuation)
        QSKIP("this collation does not order character by character");
#endif
    QVERIFY(ranks.has_value());
    // `ranks` holds one entry per character starting at kFirstRanked, so a character's index is
    // its code minus kFirstRanked.
    const auto rank = [&ranks](char c) { return int((*ranks)[size_t(c - TNameOrder::kFirstRanked)]); };
    QCOMPARE(rank('a'), rank('A'));
    QVERIFY(rank('9') < rank('a'));
    QVERIFY(rank('a') < rank('b'));
    if (skipPunctuation) {
        // Rank 0 marks a skipped character.
        QCOMPARE(rank('-'), 0);
        QCOMPARE(rank('\''), 0);
    } else {
        QVERIFY(rank('-') < rank('0'));
        // Without skipping, no character may have rank 0, because each one must count.
        QVERIFY(std::all_of(ranks->cbegin(), ranks->cend(), [](char r) { return r > 0; }));
    }
}

void TestCore::nameOrderSkipsPunctuationFirst_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // The hyphen is skipped first, so PC-04 compares as PC04 and lands between PC03 and PC05.
    QTest::newRow("office names") << QStringList{"PC05", "PC-04", "PC03"} << QStringList{"PC03", "PC-04", "PC05"};
#ifdef Q_OS_WIN
    // Windows' collation weighs a hyphen or an apostrophe inside a word last:
    // of names that differ only by one, the name without it comes first.
    QTest::newRow("hyphen breaks the tie") << QStringList{"PC-10", "PC-2", "PC1", "PC2"}
                                           << QStringList{"PC1", "PC-10", "PC2", "PC-2"};
    QTest::newRow("apostrophe") << QStringList{"Os'car", "Otto", "Oscar", "Olga"}
                                << QStringList{"Olga", "Oscar", "Os'car", "Otto"};
#else
    // Skipping the hyphens, PC1 precedes PC10 as a prefix, and PC10 precedes PC2 at '1' < '2'.
    // PC-2 and PC2 tie there, and the full order ranks '-' below digits, so PC-2 comes first.
    QTest::newRow("hyphen breaks the tie") << QStringList{"PC-10", "PC-2", "PC1", "PC2"}
                                           << QStringList{"PC1", "PC-10", "PC-2", "PC2"};
    // Os'car and Oscar tie without punctuation. With it, the apostrophe ranks below 'c', so Os'car
    // comes first.
    QTest::newRow("apostrophe") << QStringList{"Os'car", "Otto", "Oscar", "Olga"}
                                << QStringList{"Olga", "Os'car", "Oscar", "Otto"};
#endif
    // "<" is a symbol, not punctuation: the group entries stay together, before the computers.
    QTest::newRow("group entries first") << QStringList{"Vertrieb", "<Zeta>", "PC-1", "<Alpha>"}
                                         << QStringList{"<Alpha>", "<Zeta>", "PC-1", "Vertrieb"};
    // ü sorts with u, so Buero (e before r) precedes Büro1. Büro-2 compares as Büro2 after Büro1,
    // and all of them precede Bus (r before s).
    QTest::newRow("umlauts and hyphens") << QStringList{"B\u00fcro-2", "Buero", "B\u00fcro1", "Bus"}
                                         << QStringList{"Buero", "B\u00fcro1", "B\u00fcro-2", "Bus"};
}

void TestCore::nameOrderSkipsPunctuationFirst() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    TNameOrder order;
    std::vector<TNameOrder::Key> keys;
    for (const QString& name : names)
        keys.push_back(order.key(name));
    // The sort uses only the keys' own comparison; the names' text is read back afterwards.
    std::sort(keys.begin(), keys.end(),
              [&order](const TNameOrder::Key& a, const TNameOrder::Key& b) { return order.compare(a, b) < 0; });
    QStringList got;
    for (const TNameOrder::Key& key : keys)
        got << key.text();
    QCOMPARE(got, sorted);
}

// The test main without a GUI is enough, since nothing in this file shows a widget.
PALAVERO_TEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
