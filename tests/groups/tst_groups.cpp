/*
 * Tests the group store TGroupFile, the helpers that read, replace and query the group file on
 * disk, and the distribution that sends and receives group files between peers. Most tests build
 * input as raw bytes and run it either in memory through fromBytes or through a real file in a
 * QTemporaryDir. They then compare the flat rendering from describe with the expected groups. The
 * distribution tests use TPeer, whose sent list, message boxes and target list record what the
 * code under test did, so datagrams, error boxes and target entries can be checked without a
 * network. No test shares state with another; each makes its own temporary folder.
 */
#include "GroupPeer.h"
#include "common/BadFiles.h"
#include "common/FileSizeLimit.h"
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "groups/GroupDistribution.h"
#include "groups/GroupFile.h"
#include "groups/GroupOps.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <csignal>

// Registers the encoding enum so it can serve as a QTest data column and be compared with
// QCOMPARE.
Q_DECLARE_METATYPE(TGroupFile::Encoding)

namespace {

// "name=member|member" per group, one line each, in store order.
QByteArray describe(const TGroupFile& file) {
    QByteArray out;
    // A group without members still yields "name=", so it stays distinct from a group that is
    // absent; an empty store yields an empty array, which the empty-file rows expect.
    for (const QByteArray& name : file.groupNames())
        out += name + '=' + file.members(name).join('|') + '\n';
    return out;
}

QByteArray utf16(const QString& text, QStringEncoder::Encoding enc) {
    // Only Stateless is set, so no byte order mark is written; the rows prepend their own mark so
    // they control exactly which bytes come first.
    QStringEncoder encoder(enc, QStringEncoder::Flag::Stateless);
    return encoder(text);
}

using TPeer = TGroupPeer;

// kVertriebWritten is the form save produces: CR LF line ends, a comma after every member and a
// blank line after each section; kVertriebSent is the same text with LF only, as ReadFileText and
// the datagrams carry it.
const QByteArray kVertriebWritten = "[Vertrieb]\r\nMembers=PC1,PC2,\r\n\r\n";
const QByteArray kVertriebSent = "[Vertrieb]\nMembers=PC1,PC2,\n\n";

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name without the suffix; every
// slot makes its own temporary folder, so none depends on an earlier one.
class TestGroups : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void reader_data();
    void reader();
    void lookups();
    void foldedNamesCompareAsNames();
    void writer_data();
    void writer();
    void bomRoundTrip_data();
    void bomRoundTrip();
    void editing();
    void loadStatus();

    void readFileText_data();
    void readFileText();
    void applyReceivedGroups();
    void applyReceivedGroupsFailureKeepsOldFile();

    void groupMembersText_data();
    void groupMembersText();
    void isGroupEntry_data();
    void isGroupEntry();

    void sendGroups_data();
    void sendGroups();
    void rebuildTargetList();
    void rebuildTargetListUnreadableFile_data();
    void rebuildTargetListUnreadableFile();
    void failedDistributionIsReportedOnce();
    void receiveGroups();
    void distributionRoundTrip();
};

void TestGroups::reader_data() {
    // bytes is the raw file content, groups the expected describe output and encoding the encoding
    // the reader must detect.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<TGroupFile::Encoding>("encoding");
    const auto ansi = TGroupFile::Encoding::Ansi;

    // The trailing comma after PC2 adds no empty member.
    QTest::newRow("CR LF") << kVertriebWritten << QByteArray("Vertrieb=PC1|PC2\n") << ansi;
    QTest::newRow("LF") << kVertriebSent << QByteArray("Vertrieb=PC1|PC2\n") << ansi;
    // A lone CR also ends a line.
    QTest::newRow("CR") << QByteArray("[Vertrieb]\rMembers=PC1,PC2,\r\r[Technik]\rMembers=PC3\r")
                        << QByteArray("Vertrieb=PC1|PC2\nTechnik=PC3\n") << ansi;
    // The last line is read even without a final line break.
    QTest::newRow("mixed line ends, no final break")
        << QByteArray("[A]\r\nMembers=X\n[B]\rMembers=Y") << QByteArray("A=X\nB=Y\n") << ansi;
    QTest::newRow("blanks around = and ,")
        << QByteArray("[Vertrieb]\r\nMembers = PC1 , PC2\r\n") << QByteArray("Vertrieb=PC1|PC2\n") << ansi;
    // Unquoted names are split at blanks as well as commas, so "PC 1" becomes two members.
    QTest::newRow("blank inside a value splits")
        << QByteArray("[Vertrieb]\r\nMembers=PC 1\r\n") << QByteArray("Vertrieb=PC|1\n") << ansi;
    // Blanks and control bytes at either end of a line are stripped before the line is judged.
    QTest::newRow("line trimmed of blanks and controls")
        << QByteArray("\t [A] \x01\r\n \tMembers=X\x02 \r\n") << QByteArray("A=X\n") << ansi;
    QTest::newRow("section name trimmed")
        << QByteArray("[  Vertrieb \t]\nMembers=PC1") << QByteArray("Vertrieb=PC1\n") << ansi;
    // A line counts as a comment when it starts with ';' after trimming, so the indented one is
    // skipped too and only Members=Y remains.
    QTest::newRow("comments") << QByteArray(
                                     "; Gruppen\r\n[A]\r\n;Members=X\r\n  ; Members=Z\r\nMembers=Y\r\n")
                              << QByteArray("A=Y\n") << ansi;
    QTest::newRow("lines before the first section")
        << QByteArray("Members=X\r\nfoo\r\n[A]\r\nMembers=Y\r\n") << QByteArray("A=Y\n") << ansi;
    // Section names are compared without regard to letter case: [a] repeats [A] and is dropped
    // whole, Other key included, while [B] keeps its place.
    QTest::newRow("duplicate section: first wins")
        << QByteArray("[A]\nMembers=X\n[B]\nMembers=Z\n[a]\nMembers=Y\nOther=1\n") << QByteArray("A=X\nB=Z\n")
        << ansi;
    // The first [A] has no key and the second is dropped, so the Members=Y under it never counts
    // and the group stays empty.
    QTest::newRow("duplicate section without key in first")
        << QByteArray("[A]\n[A]\nMembers=Y\n") << QByteArray("A=\n") << ansi;
    QTest::newRow("duplicate key: first wins")
        << QByteArray("[A]\nMembers=X\nmembers=Y\n") << QByteArray("A=X\n") << ansi;
    QTest::newRow("key name case ignored")
        << QByteArray("[A]\nMEMBERS=X,Y\n") << QByteArray("A=X|Y\n") << ansi;
    // A bare "Members" without '=' is the key with an empty value, and as the first occurrence it
    // beats Members=X.
    QTest::newRow("key without = is an empty value")
        << QByteArray("[A]\nMembers\nMembers=X\n") << QByteArray("A=\n") << ansi;
    // Only the first '=' separates key from value, so X=Y stays one member.
    QTest::newRow("value split at first =")
        << QByteArray("[A]\nMembers=X=Y\n") << QByteArray("A=X=Y\n") << ansi;
    QTest::newRow("missing Members key") << QByteArray("[A]\nOther=PC1\n") << QByteArray("A=\n") << ansi;
    // "[B" lacks its closing bracket, so it starts no section and Members=X still belongs to A.
    QTest::newRow("unclosed bracket is a key")
        << QByteArray("[A]\n[B\nMembers=X\n") << QByteArray("A=X\n") << ansi;
    // An empty name between brackets is kept as a group whose name is empty.
    QTest::newRow("empty section name") << QByteArray("[]\nMembers=X\n") << QByteArray("=X\n") << ansi;
    // Double quotes keep a blank inside a name, and a doubled quote inside quotes stands for one
    // literal quote.
    QTest::newRow("quoted members") << QByteArray("[A]\nMembers=\"PC 1\",\"Q\"\"X\",PC2\n")
                                    << QByteArray("A=PC 1|Q\"X|PC2\n") << ansi;
    QTest::newRow("empty names dropped")
        << QByteArray("[A]\nMembers=,PC1,,PC2,\n") << QByteArray("A=PC1|PC2\n") << ansi;
    // The explicit length keeps the bytes after the NUL inside the array, so stopping at PC1 and
    // never seeing [B] comes from the reader, not from the literal.
    QTest::newRow("NUL ends the text")
        << QByteArray("[A]\nMembers=PC1\0,PC2\n[B]\nMembers=PC3\n", 36) << QByteArray("A=PC1\n") << ansi;
    QTest::newRow("NUL first") << QByteArray("\0[A]\n", 5) << QByteArray() << ansi;
    // Inside TGroupFile this byte does not end the text: it separates names like a blank, so PC1
    // gains no empty member, PC and X split, and section B is still read.
    QTest::newRow("byte 26") << QByteArray("[A]\nMembers=PC1,\x1a\n[B]\nMembers=PC\x1aX\n\x1a")
                             << QByteArray("A=PC1\nB=PC|X\n") << ansi;
    QTest::newRow("empty file") << QByteArray() << QByteArray() << ansi;
    // A one-byte name without a mark is read as Ansi and kept byte for byte.
    QTest::newRow("ANSI umlaut name")
        << QByteArray("[B\xfcro]\r\nMembers=PC1,\r\n") << QByteArray("B\xfcro=PC1\n") << ansi;
    // The UTF-8 name comes back in the same one-byte form as the ANSI row, so names compare alike
    // whatever encoding the file had.
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF[B\xC3\xBCro]\r\nMembers=PC1,\r\n\r\n")
                               << QByteArray("B\xfcro=PC1\n") << TGroupFile::Encoding::Utf8;
    QTest::newRow("UTF-16 LE BOM") << QByteArray("\xFF\xFE") +
                                          utf16(QStringLiteral("[Büro]\r\nMembers=PC1,PC2,\r\n\r\n"),
                                                QStringEncoder::Utf16LE)
                                   << QByteArray("B\xfcro=PC1|PC2\n") << TGroupFile::Encoding::Utf16LE;
    QTest::newRow("UTF-16 BE BOM") << QByteArray("\xFE\xFF") + utf16(QStringLiteral("[Büro]\nMembers=PC1\n"),
                                                                     QStringEncoder::Utf16BE)
                                   << QByteArray("B\xfcro=PC1\n") << TGroupFile::Encoding::Utf16BE;
    // A UTF-16 NUL character ends the text as well, so [B] after it is lost.
    QTest::newRow("UTF-16 LE with NUL character")
        << QByteArray("\xFF\xFE") + utf16(QStringLiteral("[A]\nMembers=X"), QStringEncoder::Utf16LE) +
               QByteArray("\0\0", 2) + utf16(QStringLiteral("\n[B]\n"), QStringEncoder::Utf16LE)
        << QByteArray("A=X\n") << TGroupFile::Encoding::Utf16LE;
    // Eleven bytes leave one byte without a partner; the characters before it are still read.
    QTest::newRow("UTF-16 LE odd length")
        << QByteArray("\xFF\xFE[\0A\0]\0\n\0\n", 11) << QByteArray("A=\n") << TGroupFile::Encoding::Utf16LE;
}

void TestGroups::reader() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, groups);
    QFETCH(TGroupFile::Encoding, encoding);
    // First the bytes are parsed in memory, then the same bytes are loaded from disk and must give
    // the same groups.
    const TGroupFile file = TGroupFile::fromBytes(bytes);
    QCOMPARE(describe(file), groups);
    QCOMPARE(file.encoding(), encoding);

    // The same through a real file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.ini"));
    QVERIFY(writeBytes(path, bytes));
    // The status starts as Missing, so comparing it with Loaded afterwards proves load wrote it.
    TGroupFile::LoadStatus status = TGroupFile::LoadStatus::Missing;
    QCOMPARE(describe(TGroupFile::load(path, &status)), groups);
    QCOMPARE(status, TGroupFile::LoadStatus::Loaded);
}

void TestGroups::lookups() {
    // Group names and the key name are written here in letter cases other than those used by the
    // lookups below.
    const TGroupFile file =
        TGroupFile::fromBytes("[B\xdcRO]\r\nmembers= PC1, PC2 \r\nOther=x\r\n[Vertrieb]\r\nOther=y\r\n");
    QVERIFY(file.contains("b\xfcro"));
    QVERIFY(file.contains("VERTRIEB"));
    QVERIFY(!file.contains("Technik"));
    // membersText gives the raw value trimmed at both ends but with inner blanks kept, while
    // members splits it into names.
    QCOMPARE(file.membersText("b\xfcro"), QByteArray("PC1, PC2"));
    QCOMPARE(file.members("B\xdcro"), QByteArrayList({"PC1", "PC2"}));
    // value tells an absent key from an empty one: a missing key in an existing group and a
    // missing group both give nullopt, while membersText and members give empty results.
    QCOMPARE(file.value("vertrieb", "OTHER"), std::optional<QByteArray>("y"));
    QCOMPARE(file.value("vertrieb", "Members"), std::nullopt);
    QCOMPARE(file.value("Technik", "Members"), std::nullopt);
    QCOMPARE(file.membersText("Technik"), QByteArray());
    QVERIFY(file.members("Technik").isEmpty());
    // Names keep the letter case they were written with.
    QCOMPARE(file.groupNames(), QByteArrayList({"B\xdcRO", "Vertrieb"}));
}

// Lookups go by the folded name; it must tell names apart exactly as the
// comparison of names does, for every pair of Windows-1252 letters.
void TestGroups::foldedNamesCompareAsNames() {
    // Byte 0 is skipped because a NUL ends the text; the G and g prefixes give every pair a first
    // letter differing only in case, so all 255 by 255 second bytes are checked against both
    // functions.
    for (int a = 1; a < 256; ++a) {
        for (int b = 1; b < 256; ++b) {
            const QByteArray x = "G" + QByteArray(1, char(a));
            const QByteArray y = "g" + QByteArray(1, char(b));
            // A mismatch would let a lookup by folded name find a group the comparison calls
            // different, or miss one it calls the same; QFAIL stops at the first such pair and
            // prints both byte values.
            if (TGroupFile::sameName(x, y) != (TGroupFile::foldedName(x) == TGroupFile::foldedName(y)))
                QFAIL(qPrintable(QStringLiteral("bytes %1 and %2").arg(a).arg(b)));
        }
    }
    // A repeated name, in another letter case, is dropped whole; the first wins.
    TGroupFile file = TGroupFile::fromBytes("[\xc4rzte]\nMembers=A,\n[\xe4RZTE]\nMembers=B,\n[x]\n");
    QCOMPARE(file.groupNames(), QByteArrayList({"\xc4rzte", "x"}));
    QCOMPARE(file.members("\xe4rzte"), QByteArrayList({"A"}));
    // removeGroup also matches a name in another letter case and reports true when something went.
    QVERIFY(file.removeGroup("X"));
    QVERIFY(!file.contains("x"));
    // A name not yet present is added, and its members are found again through another letter
    // case.
    file.setMembersText("Neu", "C,");
    QCOMPARE(file.members("NEU"), QByteArrayList({"C"}));
    QCOMPARE(file.members("\xc4RZTE"), QByteArrayList({"A"}));
}

void TestGroups::writer_data() {
    // Each row entry is split at its first '='; the part after it is the comma-separated member
    // list.
    QTest::addColumn<QByteArrayList>("groups"); // "name=member,member"
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("Vertrieb") << QByteArrayList{"Vertrieb=PC1,PC2"} << kVertriebWritten;
    QTest::newRow("group without members")
        << QByteArrayList{"Leer="} << QByteArray("[Leer]\r\nMembers=\r\n\r\n");
    QTest::newRow("file order kept") << QByteArrayList{"Zeta=B", "Alpha=A"}
                                     << QByteArray(
                                            "[Zeta]\r\nMembers=B,\r\n\r\n[Alpha]\r\nMembers=A,\r\n\r\n");
    // Nothing is re-encoded for an ANSI store: one-byte letters are written as they are.
    QTest::newRow("umlaut stays one byte")
        << QByteArrayList{"B\xfcro=PC\xe4"} << QByteArray("[B\xfcro]\r\nMembers=PC\xe4,\r\n\r\n");
    // An empty store writes zero bytes.
    QTest::newRow("empty store") << QByteArrayList{} << QByteArray();
}

void TestGroups::writer() {
    QFETCH(QByteArrayList, groups);
    QFETCH(QByteArray, written);
    TGroupFile file;
    for (const QByteArray& g : groups) {
        const qsizetype eq = g.indexOf('=');
        const QByteArray members = g.mid(eq + 1);
        // split on an empty array would give one empty member, so an empty member part is turned
        // into an empty list instead.
        file.setMembers(g.left(eq), members.isEmpty() ? QByteArrayList() : members.split(','));
    }
    QCOMPARE(file.toBytes(), written);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroGroups.ini"));
    // The old content is longer than some expected outputs, so the size check below proves save
    // replaces the file rather than writing over its start.
    QVERIFY(writeBytes(path, "old contents that must go"));
    QVERIFY(file.save(path));
    QCOMPARE(fileBytes(path), written);
    QCOMPARE(QFileInfo(path).size(), qint64(written.size()));
    // What was written reads back as the same groups.
    QCOMPARE(describe(TGroupFile::load(path)), describe(file));
}

void TestGroups::bomRoundTrip_data() {
    // The same two groups, one with members and one without, are stored in four encodings; name is
    // the expected one-byte form of the first group.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("name");
    const QString text = QStringLiteral("[Büro]\r\nMembers=PC1,PC2,\r\n\r\n[Ärzte]\r\nMembers=\r\n\r\n");
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QByteArray("B\xfcro");
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + utf16(text, QStringEncoder::Utf16LE)
                               << QByteArray("B\xfcro");
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + utf16(text, QStringEncoder::Utf16BE)
                               << QByteArray("B\xfcro");
    QTest::newRow("ANSI") << QByteArray("[B\xfcro]\r\nMembers=PC1,PC2,\r\n\r\n[\xc4rzte]\r\nMembers=\r\n\r\n")
                          << QByteArray("B\xfcro");
}

void TestGroups::bomRoundTrip() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroGroups.ini"));
    QVERIFY(writeBytes(path, bytes));
    TGroupFile file = TGroupFile::load(path);
    // The names come back in one-byte form for every encoding, so the second group can be looked
    // up by the same bytes in all rows.
    QCOMPARE(file.groupNames(), QByteArrayList({name, "\xc4rzte"}));
    QCOMPARE(file.members(name), QByteArrayList({"PC1", "PC2"}));
    // Written back unchanged: byte for byte, mark included.
    QVERIFY(file.save(path));
    // For an unchanged store the saved file equals the loaded one exactly, mark and CR LF
    // included.
    QCOMPARE(fileBytes(path), bytes);
    // A change keeps the encoding.
    file.setMembers("\xc4rzte", {"PC\xe4"});
    QVERIFY(file.save(path));
    const TGroupFile again = TGroupFile::load(path);
    QCOMPARE(again.encoding(), file.encoding());
    QCOMPARE(again.members("\xe4rzte"), QByteArrayList({"PC\xe4"}));
    // For the mark rows this shows the mark survives an edit; for the ANSI row it only checks the
    // opening bytes.
    QVERIFY(fileBytes(path).startsWith(bytes.left(2)));
}

void TestGroups::editing() {
    // The expected output below shows that writing keeps only the Members key of each section:
    // Other=1 is lost, and B, which had no key, gets one.
    TGroupFile file = TGroupFile::fromBytes("[A]\r\nMembers=X,\r\nOther=1\r\n[B]\r\n[C]\r\nMembers=Z,\r\n");
    // Overwriting keeps the section in its place; the key is found in any letter case.
    file.setMembersText("a", "Y,");
    file.setMembers("B", {"PC1", "PC2"});
    QCOMPARE(file.groupNames(), QByteArrayList({"A", "B", "C"}));
    QCOMPARE(file.toBytes(), QByteArray("[A]\r\nMembers=Y,\r\n\r\n[B]\r\nMembers=PC1,PC2,\r\n\r\n"
                                        "[C]\r\nMembers=Z,\r\n\r\n"));
    // Renaming is erase and re-create: the section moves to the end.
    const QByteArray members = file.membersText("A");
    // There is no rename; a rename is done as membersText, removeGroup, then setMembersText under
    // the new name.
    QVERIFY(file.removeGroup("A"));
    file.setMembersText("Neu", members);
    QCOMPARE(file.groupNames(), QByteArrayList({"B", "C", "Neu"}));
    // A second removal of the same name reports false.
    QVERIFY(!file.removeGroup("A"));
    // Renaming onto an existing group overwrites that group's members in place.
    const QByteArray neu = file.membersText("Neu");
    QVERIFY(file.removeGroup("Neu"));
    // "b" matches the stored B, so B keeps its letter case and its place and only its members
    // change.
    file.setMembersText("b", neu);
    QCOMPARE(file.groupNames(), QByteArrayList({"B", "C"}));
    QCOMPARE(file.members("B"), QByteArrayList({"Y"}));
    QVERIFY(file.removeGroup("B"));
    QVERIFY(file.removeGroup("c"));
    QVERIFY(file.isEmpty());
    QCOMPARE(file.toBytes(), QByteArray());
    // memberListText puts a comma after every member and keeps their order; an empty list gives an
    // empty array.
    QCOMPARE(TGroupFile::memberListText({}), QByteArray());
    QCOMPARE(TGroupFile::memberListText({"PC2", "PC1"}), QByteArray("PC2,PC1,"));
}

void TestGroups::loadStatus() {
    QTemporaryDir dir;
    // The status starts as Loaded so that reading Missing afterwards proves load set it; both
    // failures return an empty store.
    TGroupFile::LoadStatus status = TGroupFile::LoadStatus::Loaded;
    QVERIFY(TGroupFile::load(dir.filePath(QStringLiteral("missing.ini")), &status).isEmpty());
    QCOMPARE(status, TGroupFile::LoadStatus::Missing);
    // A folder where the file should be exists but cannot be read as a file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    QVERIFY(TGroupFile::load(dir.filePath(QStringLiteral("folder.ini")), &status).isEmpty());
    QCOMPARE(status, TGroupFile::LoadStatus::Unreadable);
}

void TestGroups::readFileText_data() {
    // ReadFileText returns the bytes undecoded, with every CR removed and the text cut at the
    // first NUL or byte 26.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR LF becomes LF") << kVertriebWritten << kVertriebSent;
    QTest::newRow("lone CR removed") << QByteArray("a\rb\r") << QByteArray("ab");
    QTest::newRow("LF kept") << QByteArray("a\nb\n") << QByteArray("a\nb\n");
    // The explicit length keeps the bytes after the NUL, so the cut is done by ReadFileText.
    QTest::newRow("cut at byte 0") << QByteArray("[A]\r\nM=1\0[B]\r\n", 14) << QByteArray("[A]\nM=1");
    // The cut comes at byte 26 before the NUL is reached.
    QTest::newRow("cut at byte 26") << QByteArray("[A]\r\n\x1a[B]\0") << QByteArray("[A]\n");
    QTest::newRow("byte 0 first") << QByteArray("\0abc", 4) << QByteArray();
    // No encoding is detected here, so a UTF-8 mark stays in the text as plain bytes.
    QTest::newRow("BOM kept as bytes")
        << QByteArray("\xEF\xBB\xBF[A]\r\n") << QByteArray("\xEF\xBB\xBF[A]\n");
    QTest::newRow("umlauts kept") << QByteArray("[B\xfcro]\r\n") << QByteArray("[B\xfcro]\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
}

void TestGroups::readFileText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.ini"));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(ReadFileText(path), text);
    // A missing file and a folder both give an empty result rather than an error.
    QCOMPARE(ReadFileText(dir.filePath(QStringLiteral("missing.ini"))), QByteArray());
    QCOMPARE(ReadFileText(dir.path()), QByteArray());
}

void TestGroups::applyReceivedGroups() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroGroups.ini"));
    // Created when missing, exact bytes: LF stays LF, nothing is checked.
    QVERIFY(ApplyReceivedGroups(path, kVertriebSent));
    QCOMPARE(fileBytes(path), kVertriebSent);
    // Replaces a longer old file entirely.
    QVERIFY(writeBytes(path, QByteArray(5000, 'x')));
    // The new content holds CR LF, a high byte and byte 26, all stored unchanged, unlike
    // ReadFileText, which would cut at byte 26.
    const QByteArray odd("no ini at all\n\xfc\r\n\x1a tail", 22);
    QVERIFY(ApplyReceivedGroups(path, odd));
    QCOMPARE(fileBytes(path), odd);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"PalaveroGroups.ini"});
}

void TestGroups::applyReceivedGroupsFailureKeepsOldFile() {
    QTemporaryDir dir;
    // The folder is a regular file: nothing can be created in it.
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    QVERIFY(writeBytes(notAFolder, "plain file"));
    // Each failure returns false and leaves what was there before.
    QVERIFY(!ApplyReceivedGroups(notAFolder + QStringLiteral("/PalaveroGroups.ini"), kVertriebSent));
    QCOMPARE(fileBytes(notAFolder), QByteArray("plain file"));
    // The path is a folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    QVERIFY(!ApplyReceivedGroups(dir.filePath(QStringLiteral("folder.ini")), kVertriebSent));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder.ini"))).isDir());

    // A write that fails halfway (file size limit, which holds for root too)
    // leaves the old file whole.
    const QString path = dir.filePath(QStringLiteral("PalaveroGroups.ini"));
    QVERIFY(writeBytes(path, kVertriebWritten));
    // Without a usable file size limit the rest is skipped and the test still passes.
    if (!TFileSizeLimit::available())
        return;
    bool applied = true;
    {
        // The limit of 64 bytes is far below the 100000-byte payload, so the write must fail; the
        // block ends the limit's life before the checks read files.
        TFileSizeLimit full(64);
        QVERIFY(full.ok());
        applied = ApplyReceivedGroups(path, QByteArray(100000, 'y'));
    }
    QVERIFY(!applied);
    QCOMPARE(fileBytes(path), kVertriebWritten);
    // Only the old file and the earlier plain file remain, so no temporary file was left after the
    // failed write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({"PalaveroGroups.ini", "plain"}));
}

void TestGroups::groupMembersText_data() {
    // groupMembersText gives nullopt only when there is no file; a missing group or a group
    // without a Members key gives an empty text.
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<std::optional<QByteArray>>("members");
    QTest::newRow("no file") << false << QByteArray("Vertrieb") << std::optional<QByteArray>();
    // The value is raw and trimmed at both ends: leading blanks and the trailing blank and tab go,
    // while inner blanks and the final comma stay.
    QTest::newRow("group") << true << QByteArray("Vertrieb") << std::optional<QByteArray>("PC1 , PC2,");
    QTest::newRow("letter case ignored")
        << true << QByteArray("vERTRIEB") << std::optional<QByteArray>("PC1 , PC2,");
    // members=T1 is the first key of the first Technik, so it beats Members=T2 and the later
    // [technik] section.
    QTest::newRow("first occurrence") << true << QByteArray("Technik") << std::optional<QByteArray>("T1");
    QTest::newRow("no Members key") << true << QByteArray("Leer") << std::optional<QByteArray>("");
    QTest::newRow("missing group") << true << QByteArray("Fehlt") << std::optional<QByteArray>("");
}

void TestGroups::groupMembersText() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, group);
    QFETCH(std::optional<QByteArray>, members);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PalaveroGroups.ini"));
    if (fileExists) {
        QVERIFY(writeBytes(path, "[Vertrieb]\r\nMembers =  PC1 , PC2, \t\r\n[Technik]\r\nmembers=T1\r\n"
                                 "Members=T2\r\n[technik]\r\nMembers=T3\r\n[Leer]\r\n"));
    }
    QCOMPARE(::groupMembersText(path, group), members);
}

void TestGroups::isGroupEntry_data() {
    // An entry is a group when its first non-blank character is '<'; a '<' further in does not
    // count.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("group");
    QTest::newRow("group") << QByteArray("<Vertrieb>") << true;
    QTest::newRow("blanks before") << QByteArray(" \t<Vertrieb>") << true;
    QTest::newRow("only <") << QByteArray("<") << true;
    QTest::newRow("computer") << QByteArray("Vertrieb") << false;
    QTest::newRow("all") << QByteArray("*") << false;
    QTest::newRow("< later") << QByteArray("PC<1>") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestGroups::isGroupEntry() {
    QFETCH(QByteArray, text);
    QFETCH(bool, group);
    QCOMPARE(::isGroupEntry(text), group);
    // Whatever the input, groupEntryText must yield text that isGroupEntry accepts.
    QCOMPARE(::isGroupEntry(groupEntryText(text)), true);
}

void TestGroups::sendGroups_data() {
    QTest::addColumn<std::optional<QByteArray>>("file");
    QTest::addColumn<QByteArray>("datagram");
    // The datagram is the sender's name, the keyword and ReadFileText of the file; the default
    // TPeer sends as PC-TEST.
    QTest::newRow("Vertrieb") << std::optional<QByteArray>(kVertriebWritten)
                              << QByteArray("PC-TEST:KVPALAVEROGROUPS:") + kVertriebSent;
    // A missing or empty file still sends a datagram, with an empty payload.
    QTest::newRow("no file") << std::optional<QByteArray>() << QByteArray("PC-TEST:KVPALAVEROGROUPS:");
    QTest::newRow("empty file") << std::optional<QByteArray>("") << QByteArray("PC-TEST:KVPALAVEROGROUPS:");
    QTest::newRow("cut at byte 26") << std::optional<QByteArray>("[A]\r\n\x1a[B]\r\n")
                                    << QByteArray("PC-TEST:KVPALAVEROGROUPS:[A]\n");
}

void TestGroups::sendGroups() {
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(QByteArray, datagram);
    QTemporaryDir dir;
    TPeer peer(dir.path());
    if (file)
        QVERIFY(writeBytes(peer.groups.groupsFile(), *file));
    QVERIFY(peer.groups.SendGroups());
    QCOMPARE(peer.sent.size(), 1);
    // The groups go to "*" in one send.
    QCOMPARE(peer.sent.at(0).first, QByteArray("*"));
    QCOMPARE(peer.sent.at(0).second, datagram);
    // groupsDatagram builds the same bytes from a name and a text, so the datagram can be formed
    // without a peer.
    QCOMPARE(TGroupDistribution::groupsDatagram("PC-TEST", ReadFileText(peer.groups.groupsFile())), datagram);
    // A refused send is passed on; nothing else is tried.
    peer.sendResult = false;
    QVERIFY(!peer.groups.SendGroups());
    QCOMPARE(peer.sent.size(), 2);
    QVERIFY(peer.boxes.boxes.isEmpty());
}

void TestGroups::rebuildTargetList() {
    QTemporaryDir dir;
    TPeer peer(dir.path());
    // An existing group entry and a computer that shares a group's name set the starting list.
    peer.targets.AddRemoteComputer("<Alt>", "");
    peer.targets.AddRemoteComputer("Vertrieb", "10.0.0.7");
    // Missing file: no groups, so no group entries; computers stay.
    peer.groups.RebuildTargetList();
    QCOMPARE(peer.targets.texts(), QByteArrayList({"Vertrieb"}));

    QVERIFY(writeBytes(peer.groups.groupsFile(),
                       "[Zeta]\r\nMembers=A,\r\n\r\n[Vertrieb]\r\nMembers=PC1,\r\n\r\n[Alpha]\r\n\r\n"));
    peer.groups.RebuildTargetList();
    // A group and a computer of the same name side by side.
    QCOMPARE(peer.targets.texts(), QByteArrayList({"<Alpha>", "<Vertrieb>", "<Zeta>", "Vertrieb"}));
    // Group entries carry no address, while the computer keeps its own.
    for (const QByteArray& text : peer.targets.texts())
        QCOMPARE(peer.targets.find(text, Qt::CaseSensitive)->FIPAddress,
                 ::isGroupEntry(text) ? QByteArray() : QByteArray("10.0.0.7"));
    // The file shrinks: the entries of the groups that went go too.
    QVERIFY(writeBytes(peer.groups.groupsFile(), "[Neu]\r\nMembers=X,\r\n\r\n"));
    peer.groups.RebuildTargetList();
    QCOMPARE(peer.targets.texts(), QByteArrayList({"<Neu>", "Vertrieb"}));
    // Rebuilding shows no box and sends nothing.
    QVERIFY(peer.boxes.boxes.isEmpty());
    QVERIFY(peer.sent.isEmpty());
}

void TestGroups::rebuildTargetListUnreadableFile_data() {
    // The rows name a kind of bad file and the reason text expected for it, sized against
    // kMaxFileSize.
    BadFiles::addRows(TGroupFile::kMaxFileSize);
}

// A group file that is no regular file, or too large, is not read: nothing
// waits or grows, and the box gives the reason.
void TestGroups::rebuildTargetListUnreadableFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    TPeer peer(dir.path());
    peer.targets.AddRemoteComputer("<Alt>", "");
    QVERIFY(BadFiles::make(kind, peer.groups.groupsFile(), TGroupFile::kMaxFileSize));
    peer.groups.RebuildTargetList();
    // Nothing is known of the file, so the entries stay as they are.
    QCOMPARE(peer.targets.texts(), QByteArrayList({"<Alt>"}));
    // The box gives the path with native separators, then CR LF and the reason.
    QCOMPARE(peer.boxes.texts(), QStringList{QStringLiteral("Die Gruppendatei kann nicht gelesen werden: ") +
                                             QDir::toNativeSeparators(peer.groups.groupsFile()) +
                                             QStringLiteral("\r\n") + reason});
    QCOMPARE(peer.boxes.boxes.at(0).icon, IMessageBoxes::Icon::Error);
    // Nor do a distribution and a script's group read it.
    QCOMPARE(ReadFileText(peer.groups.groupsFile()), QByteArray());
    // The file exists, so groupMembersText gives an empty text, not nullopt.
    QCOMPARE(::groupMembersText(peer.groups.groupsFile(), "Alt"), std::optional<QByteArray>(QByteArray()));
}

// A received distribution that cannot be stored is said once in the status
// bar, with the reason, until one is stored again.
void TestGroups::failedDistributionIsReportedOnce() {
    QTemporaryDir dir;
    TPeer peer(dir.path());
    QStringList notices;
    // The callback collects each notice so the test can count them.
    peer.groups.setFailureReport([&notices](const QString& notice) { notices << notice; });
    // A folder made at the groups file path makes every store fail.
    QVERIFY(QDir().mkpath(peer.groups.groupsFile()));
    peer.groups.onGroupsReceived(kVertriebSent);
    peer.groups.onGroupsReceived(kVertriebSent);
    // Two failed receives give only one notice.
    QCOMPARE(notices,
             QStringList{QStringLiteral("Empfangene Gruppen nicht gespeichert: Unter diesem Namen besteht ein Ordner.")});
    // The rebuild after each says that the file cannot be read, and does not crash.
    QCOMPARE(peer.boxes.boxes.size(), 2);
    QVERIFY(QDir().rmdir(peer.groups.groupsFile()));
    peer.groups.onGroupsReceived(kVertriebSent);
    QCOMPARE(notices.size(), 2);
    // The first receive that is stored again sends an empty notice, which clears the earlier one.
    QCOMPARE(notices.last(), QString());
    QCOMPARE(fileBytes(peer.groups.groupsFile()), kVertriebSent);
    QCOMPARE(peer.targets.texts(), QByteArrayList({"<Vertrieb>"}));
}

void TestGroups::receiveGroups() {
    QTemporaryDir dir;
    TPeer peer(dir.path());
    QVERIFY(writeBytes(peer.groups.groupsFile(), "[Lokal]\r\nMembers=L1,\r\n\r\n"));
    peer.groups.RebuildTargetList();
    QCOMPARE(peer.targets.texts(), QByteArrayList({"<Lokal>"}));

    // An empty payload is ignored: the local groups stay.
    peer.groups.onGroupsReceived(QByteArray());
    QCOMPARE(fileBytes(peer.groups.groupsFile()), QByteArray("[Lokal]\r\nMembers=L1,\r\n\r\n"));

    // A payload replaces the file silently; the entry of the group that only
    // this computer had goes with it.
    peer.groups.onGroupsReceived(kVertriebSent);
    QCOMPARE(fileBytes(peer.groups.groupsFile()), kVertriebSent);
    QCOMPARE(peer.targets.texts(), QByteArrayList({"<Vertrieb>"}));
    QVERIFY(peer.boxes.boxes.isEmpty());
    QVERIFY(peer.sent.isEmpty());
    // The file exists but no longer has Lokal, so the result is empty text rather than nullopt.
    QCOMPARE(::groupMembersText(peer.groups.groupsFile(), "Lokal"), std::optional<QByteArray>(""));
}

void TestGroups::distributionRoundTrip() {
    QTemporaryDir senderDir;
    QTemporaryDir receiverDir;
    TPeer sender(senderDir.path(), "PC-A");
    TPeer receiver(receiverDir.path(), "PC-B");

    // The sender's editor saves Vertrieb with PC1 and PC2.
    TGroupFile store;
    store.setMembers("Vertrieb", {"PC1", "PC2"});
    QVERIFY(store.save(sender.groups.groupsFile()));
    QCOMPARE(fileBytes(sender.groups.groupsFile()), kVertriebWritten);

    // It travels with LF line ends.
    QVERIFY(sender.groups.SendGroups());
    QCOMPARE(sender.sent.size(), 1);
    const QByteArray datagram = sender.sent.at(0).second;
    // The datagram is the sender's name, a colon and kGroupsKeyword, followed by the payload.
    const QByteArray prefix = QByteArray("PC-A:") + kGroupsKeyword;
    QVERIFY(datagram.startsWith(prefix));
    const QByteArray payload = datagram.mid(prefix.size());
    QCOMPARE(payload, kVertriebSent);

    // The receiver stores it so, and lists the group.
    QVERIFY(writeBytes(receiver.groups.groupsFile(), "[Lokal]\r\nMembers=X,\r\n\r\n"));
    receiver.groups.onGroupsReceived(payload);
    // The receiver keeps the LF bytes as received; they are not rewritten with CR LF.
    QCOMPARE(fileBytes(receiver.groups.groupsFile()), kVertriebSent);
    QCOMPARE(receiver.targets.texts(), QByteArrayList({"<Vertrieb>"}));

    // Both files read as the group Vertrieb with PC1 and PC2.
    for (const QString& path : {sender.groups.groupsFile(), receiver.groups.groupsFile()}) {
        const TGroupFile file = TGroupFile::load(path);
        QCOMPARE(file.groupNames(), QByteArrayList({"Vertrieb"}));
        QCOMPARE(file.members("Vertrieb"), QByteArrayList({"PC1", "PC2"}));
        // A name written as a group entry with angle brackets is not found, giving empty text;
        // value_or turns a nullopt into a visible mismatch.
        QCOMPARE(::groupMembersText(path, "<Vertrieb>").value_or("?"), QByteArray(""));
        // The raw value keeps the trailing comma that save wrote.
        QCOMPARE(::groupMembersText(path, "Vertrieb"), std::optional<QByteArray>("PC1,PC2,"));
    }

    // The receiver distributing it on sends the same payload.
    QVERIFY(receiver.groups.SendGroups());
    // The receiver's file holds the payload itself, so forwarding it under its own name sends the
    // same payload.
    QCOMPARE(receiver.sent.at(0).second, QByteArray("PC-B:") + kGroupsKeyword + kVertriebSent);
}

// The moc file included after it is needed because the Q_OBJECT class is declared in this source
// file.
PALAVERO_TEST_GUILESS_MAIN(TestGroups)
#include "tst_groups.moc"
