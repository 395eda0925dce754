/*
 * Exercises the program's version-string reader and its about box under Qt Test. A small ELF
 * builder writes one note, holding a resource from VersionResource::build, into images of either
 * class and byte order, with the note reachable through section headers, program headers or both.
 * The reader tests write these images to temporary directories, along with damaged or truncated
 * copies of the running test binary and other files. They check that ReadVersionString and
 * GetVersionString return the expected version or an empty string. The about-box tests build
 * TFormKVInfo over a TFakeDesktop, whose opened list records link requests, and the last test
 * checks the built-in pictures.
 */
#include "common/Fakes.h"
#include "common/TestMain.h"

#include "info/ClickLabel.h"
#include "info/ElfNote.h"
#include "info/FormKVInfo.h"
#include "info/Pictures.h"
#include "info/VersionInfo.h"
#include "info/VersionResource.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Version that programContents writes and the running binary carries; it is also the answer for
// indexes outside 0 to 9, and the text the about box shows as its version number.
const QString FileVersion = QStringLiteral("2.6.12.142");

// A small ELF file image holding one note, in any class and byte order; the note can be
// reached through the section headers, the program headers, or both.
struct ElfImage {
    // Defaults give a 64-bit little-endian image reachable through both tables; craftedFiles_data
    // sets all four flags by aggregate initialisation in this declaration order, so reordering
    // them changes every layout row.
    bool is64 = true;
    bool bigEndian = false;
    bool withSections = true;
    bool withSegments = true;

    // Overwrites, and never grows, width bytes at offset, least significant first unless
    // bigEndian; e.g. 0x0102 in two bytes becomes 02 01 little-endian and 01 02 big-endian. The
    // bytes must already exist in out.
    void put(QByteArray& out, int offset, quint64 value, int width) const {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            out[offset + i] = char((value >> shift) & 0xFF);
        }
    }

    // Lays out one note: three 4-byte words for name size (counting its zero terminator),
    // descriptor size and type, then name and descriptor, each zero-padded to a multiple of 4.
    // Owner "GNU" with a 20-byte descriptor gives 12 + 4 + 20 = 36 bytes, no padding.
    QByteArray note(const QByteArray& owner, quint32 type, const QByteArray& descriptor) const {
        QByteArray out(12, '\0');
        put(out, 0, quint64(owner.size() + 1), 4);
        put(out, 4, quint64(descriptor.size()), 4);
        put(out, 8, type, 4);
        out += owner;
        out += '\0';
        while (out.size() % 4)
            out += '\0';
        out += descriptor;
        while (out.size() % 4)
            out += '\0';
        return out;
    }

    // Both tables always exist in the bytes; the flags only zero the header's offset and count for
    // a table, so a reader cannot find it. For 64 bits with 36 bytes of notes: sections at 0x100 +
    // 40 = 296, program header at 296 + 2 * 64 = 424, 480 bytes in all.
    QByteArray build(const QByteArray& notes) const {
        const int w = is64 ? 8 : 4;
        // Notes start well past the header, at most 64 bytes, so they never overlap it.
        const int noteOffset = 0x100;
        // Rounds the notes' size up to 8 so the section table is aligned for either class.
        const int shOffset = noteOffset + int(notes.size() + 7) / 8 * 8;
        const int shEntSize = is64 ? 64 : 40;
        const int phOffset = shOffset + 2 * shEntSize;
        const int phEntSize = is64 ? 56 : 32;
        // Zero-filled, so every field not set below, including all of section 0, reads as zero.
        QByteArray out(phOffset + phEntSize, '\0');
        // The literal is split so the compiler does not read E as a further hex digit of the
        // escape.
        out.replace(0, 4, "\x7f"
                          "ELF");
        // Identification: class 1 or 2 for 32 or 64 bits, data encoding 1 or 2 for little or big
        // endian, then version 1.
        out[4] = char(is64 ? 2 : 1);
        out[5] = char(bigEndian ? 2 : 1);
        out[6] = 1;
        put(out, 16, 2, 2);  // ET_EXEC
        put(out, 18, 62, 2); // machine
        put(out, 20, 1, 4);
        // Table offsets sit at class-dependent positions and are 8 bytes wide for 64 bits, hence
        // w.
        put(out, is64 ? 32 : 28, withSegments ? phOffset : 0, w);
        put(out, is64 ? 40 : 32, withSections ? shOffset : 0, w);
        // Header size, then entry size and count of each table; a count of zero hides a table
        // whose bytes are still present.
        put(out, is64 ? 52 : 40, is64 ? 64 : 52, 2);
        put(out, is64 ? 54 : 42, phEntSize, 2);
        put(out, is64 ? 56 : 44, withSegments ? 1 : 0, 2);
        put(out, is64 ? 58 : 46, shEntSize, 2);
        put(out, is64 ? 60 : 48, withSections ? 2 : 0, 2);
        out.replace(noteOffset, notes.size(), notes);
        // Section 1: SHT_NOTE (section 0 stays the null section).
        const int sh = shOffset + shEntSize;
        // Section type, then the note data's file offset and size at the positions the class
        // dictates.
        put(out, sh + 4, 7, 4);
        put(out, sh + (is64 ? 24 : 16), noteOffset, w);
        put(out, sh + (is64 ? 32 : 20), quint64(notes.size()), w);
        // Program header 0: PT_NOTE.
        put(out, phOffset, 4, 4);
        // The segment's offset and file size point at the same note bytes as section 1, so either
        // table alone leads to the note.
        put(out, phOffset + (is64 ? 8 : 4), noteOffset, w);
        put(out, phOffset + (is64 ? 32 : 16), quint64(notes.size()), w);
        return out;
    }
};

// One string table keyed "040904e4", the translation 0x0409/0x04E4 written as hex language then
// code page, with four keys, i.e. indexes 0, 2, 7 and 8.
VersionResource::Contents programContents() {
    VersionResource::StringTable table;
    table.key = QStringLiteral("040904e4");
    table.strings = {{QStringLiteral("CompanyName"), QStringLiteral("Korvel Software")},
                     {QStringLiteral("FileVersion"), FileVersion},
                     {QStringLiteral("ProductName"), QStringLiteral("Palavero")},
                     {QStringLiteral("ProductVersion"), QStringLiteral("2.6")}};
    VersionResource::Contents contents;
    contents.stringTables = {table};
    contents.translations = {{0x0409, 0x04E4}};
    return contents;
}

// Encodes the note in elf's byte order with the owner and type the reader looks for.
QByteArray versionNote(const ElfImage& elf, const VersionResource::Contents& contents) {
    return elf.note(ElfNote::VersionOwner, ElfNote::VersionType, VersionResource::build(contents));
}

// Returns the path, or an empty string when the file cannot be opened or not every byte is
// written; an existing file of that name is replaced.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Empty when the running binary cannot be read; truncatedExecutable checks the size.
QByteArray ownExecutable() {
    QFile file(QCoreApplication::applicationFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies rows its namesake runs once each.
class TestInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ownVersion_data();
    void ownVersion();
    void keyNames_data();
    void keyNames();
    void filesWithoutVersion_data();
    void filesWithoutVersion();
    void missingFile();
    void craftedFiles_data();
    void craftedFiles();
    void truncatedExecutable();
    void hugeFile();
    void strippedExecutable();
    void randomAndDamagedImages();
    void resourceLayout();

    void aboutBoxLayout_data();
    void aboutBoxLayout();
    void aboutBoxWindow();
    void aboutBoxLinksOpenTheirCaption_data();
    void aboutBoxLinksOpenTheirCaption();
    void aboutBoxCloseAndShowAgain();
    void aboutBoxIgnoresVisualStyle();
    void pictures();
};

// ---------------------------------------------------------------- version reader

void TestInfo::ownVersion_data() {
    // Indexes follow the key order checked in keyNames; 10, -1 and 1000 all fall back to the file
    // version.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 company") << 0 << QStringLiteral("Korvel Software");
    QTest::newRow("1 description") << 1 << QStringLiteral("Palavero Lite LAN-Messenger");
    QTest::newRow("2 file version") << 2 << FileVersion;
    QTest::newRow("3 internal name") << 3 << QStringLiteral("Palavero");
    QTest::newRow("4 copyright") << 4 << QStringLiteral("Copyright (C) 2014-2026 Korvel Software");
    QTest::newRow("5 trademarks, not present") << 5 << QString();
    QTest::newRow("6 original file name") << 6 << QStringLiteral("palavero");
    QTest::newRow("7 product name") << 7 << QStringLiteral("Palavero");
    QTest::newRow("8 product version") << 8 << QStringLiteral("2.6");
    QTest::newRow("9 comments, not present") << 9 << QString();
    QTest::newRow("10 means file version") << 10 << FileVersion;
    QTest::newRow("-1 means file version") << -1 << FileVersion;
    QTest::newRow("large means file version") << 1000 << FileVersion;
}

// Reads the running binary by empty path, absolute path and a path relative to the working
// directory, all with the same expected text.
void TestInfo::ownVersion() {
    QFETCH(int, index);
    QFETCH(QString, expected);
    QCOMPARE(GetVersionString(QString(), index), expected);
    QCOMPARE(ReadVersionString(QCoreApplication::applicationFilePath(), index), expected);
    // A relative name of the same file reads the same.
    const QString relative = QDir::current().relativeFilePath(QCoreApplication::applicationFilePath());
    QCOMPARE(GetVersionString(relative, index), expected);
}

void TestInfo::keyNames_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    // Array order defines each key's index.
    const char* keys[] = {"CompanyName",      "FileDescription", "FileVersion",    "InternalName",
                          "LegalCopyright",   "LegalTrademarks", "OriginalFilename", "ProductName",
                          "ProductVersion",   "Comments"};
    for (int i = 0; i < 10; ++i)
        QTest::addRow("%d", i) << i << QString::fromLatin1(keys[i]);
    // Out-of-range indexes on both sides map to FileVersion, as in ownVersion_data.
    QTest::newRow("10") << 10 << QStringLiteral("FileVersion");
    QTest::newRow("-1") << -1 << QStringLiteral("FileVersion");
}

void TestInfo::keyNames() {
    QFETCH(int, index);
    QFETCH(QString, key);
    QCOMPARE(versionKeyName(index), key);
}

void TestInfo::filesWithoutVersion_data() {
    QTest::addColumn<QByteArray>("content"); // written to a file; "<dir>" makes a folder instead
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("text file") << QByteArray("KVPALAVERODATA:hello\r\n");
    // Too short, class byte 7 (neither 1 nor 2), or a header whose zeroed table offsets and counts
    // lead nowhere: each must read empty.
    QTest::newRow("only the magic") << QByteArray("\x7f"
                                                  "ELF");
    QTest::newRow("bad class") << QByteArray("\x7f"
                                             "ELF\x07\x01\x01") +
                                      QByteArray(100, '\0');
    QTest::newRow("header without tables") << QByteArray("\x7f"
                                                         "ELF\x02\x01\x01") +
                                                  QByteArray(100, '\0');
    ElfImage elf;
    // A valid resource under a different owner name or note type must still be ignored, so the
    // reader has to match owner and type exactly.
    QTest::newRow("other owner") << elf.build(elf.note("Palaver", ElfNote::VersionType,
                                                       VersionResource::build(programContents())));
    QTest::newRow("other type") << elf.build(elf.note(ElfNote::VersionOwner, 2, VersionResource::build(programContents())));
    QTest::newRow("owner prefix only") << elf.build(elf.note("PalaveroX", ElfNote::VersionType,
                                                             VersionResource::build(programContents())));
    // This sentinel is never written; filesWithoutVersion makes a directory instead.
    QTest::newRow("a folder") << QByteArray("<dir>");
}

void TestInfo::filesWithoutVersion() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    // The sentinel makes the reader face a directory, which cannot be read as a file.
    if (content == "<dir>") {
        path = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkpath(path));
    } else {
        path = writeFile(dir, QStringLiteral("file"), content);
        QVERIFY(!path.isEmpty());
    }
    // These are exactly the indexes programContents supplies plus the fallback 10, so an empty
    // answer comes from the file, not a missing key.
    for (int index : {0, 2, 7, 8, 10}) {
        QCOMPARE(ReadVersionString(path, index), QString());
        QCOMPARE(GetVersionString(path, index), QString());
    }
}

void TestInfo::missingFile() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-program"));
    QCOMPARE(GetVersionString(missing, 2), QString());
    QCOMPARE(ReadVersionString(missing, 2), QString());
    // A system program built without our note has no version strings either.
    for (const char* name : {"/bin/true", "/usr/bin/true"}) {
        // Each system path is checked only where it exists.
        if (QFile::exists(QLatin1String(name)))
            QCOMPARE(GetVersionString(QLatin1String(name), 2), QString());
    }
}

void TestInfo::craftedFiles_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    // Both classes and byte orders with both tables, plus notes reachable through one table only;
    // each layout adds a file-version and a product-version row.
    struct Layout {
        const char* name;
        bool is64, bigEndian, sections, segments;
    };
    const Layout layouts[] = {{"64-bit little-endian", true, false, true, true},
                              {"64-bit big-endian", true, true, true, true},
                              {"32-bit little-endian", false, false, true, true},
                              {"32-bit big-endian", false, true, true, true},
                              {"sections only", true, false, true, false},
                              {"segments only", true, false, false, true},
                              {"32-bit segments only", false, true, false, true}};
    for (const Layout& layout : layouts) {
        ElfImage elf{layout.is64, layout.bigEndian, layout.sections, layout.segments};
        QTest::addRow("%s: file version", layout.name) << elf.build(versionNote(elf, programContents())) << 2
                                                       << FileVersion;
        QTest::addRow("%s: product version", layout.name)
            << elf.build(versionNote(elf, programContents())) << 8 << QStringLiteral("2.6");
    }

    ElfImage elf;
    {
        // Another note before ours is skipped.
        const QByteArray notes = elf.note("GNU", 3, QByteArray(20, '\x11')) + versionNote(elf, programContents());
        // The GNU note fills 12 + 4 + 20 = 36 bytes, so the reader must step over it by its stated
        // sizes to reach the version note.
        QTest::newRow("after a build-id note") << elf.build(notes) << 2 << FileVersion;
    }
    {
        // The string table sits under a translation that is not the listed one.
        auto contents = programContents();
        // The key no longer matches translation 0x0409/0x04E4, so the present FileVersion is not
        // found.
        contents.stringTables[0].key = QStringLiteral("040704b0");
        QTest::newRow("table not under the translation") << elf.build(versionNote(elf, contents)) << 2 << QString();
    }
    {
        auto contents = programContents();
        // With no translation entry no table is chosen at all.
        contents.translations.clear();
        QTest::newRow("no translation") << elf.build(versionNote(elf, contents)) << 2 << QString();
    }
    {
        // Only the first translation is consulted.
        auto contents = programContents();
        VersionResource::StringTable german;
        german.key = QStringLiteral("040704b0");
        german.strings = {{QStringLiteral("FileVersion"), QStringLiteral("9.9")}};
        contents.stringTables.append(german);
        // Translation order decides, not table order: index 2 reads 9.9 from the second table, and
        // index 7, present only in the first table, reads empty rather than falling back.
        contents.translations = {{0x0407, 0x04B0}, {0x0409, 0x04E4}};
        QTest::newRow("first of two translations") << elf.build(versionNote(elf, contents)) << 2
                                                   << QStringLiteral("9.9");
        QTest::newRow("key only in the other table") << elf.build(versionNote(elf, contents)) << 7 << QString();
    }
    {
        auto contents = programContents();
        // A key with an empty value reads the same as an absent key.
        contents.stringTables[0].strings.append({QStringLiteral("Comments"), QString()});
        QTest::newRow("zero-length value") << elf.build(versionNote(elf, contents)) << 9 << QString();
    }
    {
        auto contents = programContents();
        // Text beyond Latin-1 must come back unchanged through build and the reader.
        contents.stringTables[0].strings.append(
            {QStringLiteral("LegalTrademarks"), QStringLiteral("Palavero\u2122 \u00e4\u00f6\u00fc")});
        QTest::newRow("non-ASCII text") << elf.build(versionNote(elf, contents)) << 5
                                        << QStringLiteral("Palavero\u2122 \u00e4\u00f6\u00fc");
    }
}

void TestInfo::craftedFiles() {
#ifdef Q_OS_WIN
    // QSKIP returns from the test, so the checks below run on other platforms only.
    QSKIP("a Windows program's version is its resource, not an ELF note");
#endif
    QFETCH(QByteArray, image);
    QFETCH(int, index);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("crafted"), image);
    QVERIFY(!path.isEmpty());
    QCOMPARE(ReadVersionString(path, index), expected);
    QCOMPARE(GetVersionString(path, index), expected);
}

void TestInfo::truncatedExecutable() {
    // The running binary carries the version note and gives a real image to cut.
    const QByteArray whole = ownExecutable();
    QVERIFY(whole.size() > 1000);
    QTemporaryDir dir;
    // Cut inside the headers: nothing can be found.
    for (int length : {1, 4, 16, 40, 52, 63, 64, 200}) {
        const QString path = writeFile(dir, QStringLiteral("cut%1").arg(length), whole.left(length));
        QCOMPARE(ReadVersionString(path, 2), QString());
    }
    // Cut anywhere else: either the note is still reachable (through the program headers)
    // and reads correctly, or the text is empty; never anything else.
    const QString path = dir.filePath(QStringLiteral("cut"));
    // Cuts spread evenly: with a 650,000-byte binary step 1 keeps 10,000 bytes and step 64 keeps
    // 640,000. The same file is rewritten each step, so path names the latest cut.
    for (int step = 1; step <= 64; ++step) {
        const qsizetype length = whole.size() * step / 65;
        QVERIFY(!writeFile(dir, QStringLiteral("cut"), whole.left(length)).isEmpty());
        const QString text = ReadVersionString(path, 2);
        QVERIFY2(text.isEmpty() || text == FileVersion, qPrintable(QStringLiteral("%1 bytes: %2").arg(length).arg(text)));
    }
    QVERIFY(!writeFile(dir, QStringLiteral("cut"), whole.left(whole.size() - 1)).isEmpty());
    const QString text = ReadVersionString(path, 2);
    QVERIFY(text.isEmpty() || text == FileVersion);
}

void TestInfo::hugeFile() {
#ifdef Q_OS_WIN
    QSKIP("a Windows program's version is its resource, not an ELF note");
#endif
    // A sparse 3 GiB file whose section headers sit at its far end (all empty): only the
    // headers and the note area are read, never the whole file, and the note is still found
    // through the program headers.
    QTemporaryDir dir;
    // Starts from a normal 64-bit image, then enlarges the file and patches only its first 64
    // bytes.
    ElfImage elf;
    const QByteArray image = elf.build(versionNote(elf, programContents()));
    const QString path = writeFile(dir, QStringLiteral("huge"), image);
    QFile file(path);
    // 3 GiB, past a signed 32-bit offset; if the file cannot be resized the test is skipped.
    const qint64 size = qint64(3) << 30;
    if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
        QSKIP("no sparse files here");
    // Move the section headers to the end and make them as many as the format allows.
    QByteArray header = image.left(64);
    // Puts the section table so its 65535 entries of 64 bytes end at the file's end: 3,221,225,472
    // - 4,194,240 = 3,217,031,232. Those entries read as zero, leaving only the program header,
    // still pointing at 0x100.
    elf.put(header, 40, quint64(size - 65535 * 64), 8);
    // 65535 is the largest count the two-byte field holds.
    elf.put(header, 60, 65535, 2);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(header), qint64(64));
    file.close();
    QCOMPARE(ReadVersionString(path, 2), FileVersion);
    QCOMPARE(GetVersionString(path, 8), QStringLiteral("2.6"));
}

void TestInfo::strippedExecutable() {
    // Packaging strips the program the way Debian does; the version note must survive.
    const QString strip = QStandardPaths::findExecutable(QStringLiteral("strip"));
    if (strip.isEmpty())
        QSKIP("strip is not installed");
    QTemporaryDir dir;
    const QString stripped = dir.filePath(QStringLiteral("palavero"));
    QProcess process;
    // Writes a stripped copy with -o, leaving the test binary itself untouched.
    process.start(strip, {QStringLiteral("--remove-section=.comment"), QStringLiteral("--remove-section=.note"),
                          QStringLiteral("--strip-unneeded"), QStringLiteral("-o"), stripped,
                          QCoreApplication::applicationFilePath()});
    QVERIFY(process.waitForFinished());
    // A failed strip stops the test before the version is read.
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(GetVersionString(stripped, 2), FileVersion);
    QCOMPARE(GetVersionString(stripped, 7), QStringLiteral("Palavero"));
}

void TestInfo::randomAndDamagedImages() {
    // A fixed seed feeds the same bytes on every run, so a failure repeats.
    QRandomGenerator random(4711);
    // Random bytes behind a valid identification: tables point anywhere.
    for (int round = 0; round < 300; ++round) {
        // 64 to 4159 bytes, always room for a 64-bit header.
        QByteArray bytes(64 + int(random.bounded(4096)), '\0');
        for (auto& b : bytes)
            b = char(random.bounded(256));
        bytes.replace(0, 4, "\x7f"
                            "ELF");
        // Class and data bytes are forced to 1 or 2 so the reader gets past identification and
        // interprets random tables.
        bytes[4] = char(1 + random.bounded(2));
        bytes[5] = char(1 + random.bounded(2));
        QCOMPARE(versionStringFromBlock(ElfNote::findInImage(bytes, ElfNote::VersionOwner, ElfNote::VersionType), 2),
                 QString());
    }
    // A valid image with damaged bytes: whatever is read, nothing is read out of bounds
    // (run under the sanitizers) and the answer is the version or empty.
    for (bool is64 : {true, false}) {
        ElfImage elf;
        elf.is64 = is64;
        const QByteArray good = elf.build(versionNote(elf, programContents()));
        // The undamaged image must read the version, so the overwritten bytes are the only
        // difference in the rounds below.
        QCOMPARE(versionStringFromBlock(ElfNote::findInImage(good, ElfNote::VersionOwner, ElfNote::VersionType), 2),
                 FileVersion);
        for (int round = 0; round < 2000; ++round) {
            QByteArray bad = good;
            // One to four random bytes overwritten per round; the text is not compared, only that
            // reading returns.
            for (int flips = 1 + int(random.bounded(4)); flips > 0; --flips)
                bad[int(random.bounded(bad.size()))] = char(random.bounded(256));
            const QString text =
                versionStringFromBlock(ElfNote::findInImage(bad, ElfNote::VersionOwner, ElfNote::VersionType), 2);
            Q_UNUSED(text);
        }
    }
    // Random version blocks fed straight to the lookup.
    for (int round = 0; round < 2000; ++round) {
        // Each round overwrites one to three bytes of a fresh resource, cuts every third one to a
        // random shorter length, and looks up an index from 0 to 10.
        QByteArray block = VersionResource::build(programContents());
        for (int flips = 1 + int(random.bounded(3)); flips > 0; --flips)
            block[int(random.bounded(block.size()))] = char(random.bounded(256));
        if (round % 3 == 0)
            block.truncate(int(random.bounded(block.size())));
        Q_UNUSED(versionStringFromBlock(block, int(random.bounded(11))));
    }
}

void TestInfo::resourceLayout() {
    const QByteArray block = VersionResource::build(programContents());
    QVERIFY(!block.isEmpty());
    // Blocks are padded to whole 4-byte units.
    QCOMPARE(block.size() % 4, 0);
    // wLength of the root is the whole block; the fixed file information follows the key.
    QCOMPARE(int(uchar(block[0]) | uchar(block[1]) << 8), int(block.size()));
    QByteArray fixed;
    // The path "\\" selects the fixed file information, 52 bytes long.
    QVERIFY(VersionResource::query(block, QStringLiteral("\\"), &fixed));
    QCOMPARE(fixed.size(), 52);
    QCOMPARE(fixed.left(4), QByteArray("\xbd\x04\xef\xfe", 4));
    // dwFileVersionMS / LS: 2.6 / 12.142
    QCOMPARE(fixed.mid(8, 8), QByteArray("\x06\x00\x02\x00\x8e\x00\x0c\x00", 8));
    QByteArray translation;
    int type = -1;
    QVERIFY(VersionResource::query(block, QStringLiteral("\\VarFileInfo\\Translation"), &translation, &type));
    // Language word 0x0409, then code page 0x04E4, each little-endian.
    QCOMPARE(translation, QByteArray("\x09\x04\xe4\x04", 4));
    // Type 0 marks binary data, unlike the text values under StringFileInfo.
    QCOMPARE(type, 0);
    // Keys compare without regard to letter case, as VerQueryValue does.
    QCOMPARE(VersionResource::queryString(block, QStringLiteral("\\stringfileinfo\\040904E4\\fileversion")), FileVersion);
    // A missing key reads as an empty string.
    QCOMPARE(VersionResource::queryString(block, QStringLiteral("\\StringFileInfo\\040904e4\\NoSuchKey")), QString());
}

// ---------------------------------------------------------------- about box

void TestInfo::aboutBoxLayout_data() {
    // Each row gives a label's caption, its position relative to its parent and whether it is
    // bold.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("bold");
    QTest::newRow("LabelProgram") << "LabelProgram" << "Palavero Lite" << QPoint(128, 21) << true;
    QTest::newRow("LabelVersion") << "LabelVersion" << "Version" << QPoint(128, 46) << false;
    QTest::newRow("LabelVersionNumber") << "LabelVersionNumber" << FileVersion << QPoint(177, 46) << false;
    QTest::newRow("LabelSWWebsite") << "LabelSWWebsite" << "Software-Website" << QPoint(128, 75) << true;
    QTest::newRow("LabelSWUrl") << "LabelSWUrl" << "https://www.korvel-software.example/palavero" << QPoint(128, 96)
                                << false;
    QTest::newRow("Label2") << "Label2" << "Software-Enwicklung" << QPoint(128, 124) << true;
    QTest::newRow("Label3") << "Label3" << "Korvel Software GmbH, Lindau, Deutschland" << QPoint(128, 144) << false;
    QTest::newRow("LabelKorvelUrl") << "LabelKorvelUrl" << "https://www.korvel-software.example" << QPoint(128, 164)
                                    << false;
    QTest::newRow("Label6") << "Label6" << "info@korvel-software.example" << QPoint(128, 185) << false;
}

void TestInfo::aboutBoxLayout() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, position);
    QFETCH(bool, bold);
    // The box is created without ShowInfo; layout holds before it is ever shown.
    TFakeDesktop desktop;
    TFormKVInfo box(desktop);
    auto* label = box.findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->font().bold(), bold);
    QVERIFY(label->width() > 0);
    // No label takes focus, so Tab reaches only the close button.
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

void TestInfo::aboutBoxWindow() {
    TFakeDesktop desktop;
    TFormKVInfo box(desktop);
    QCOMPARE(box.windowTitle(), QStringLiteral("Info"));
    QCOMPARE(box.size(), QSize(405, 249));
    // Equal minimum and maximum sizes leave the 405 by 249 box unresizable.
    QCOMPARE(box.minimumSize(), box.maximumSize());
    QVERIFY(!box.isModal());
    QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(box.font().pixelSize(), 13);
    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::white));

    QCOMPARE(box.LabelProgram->font().pixelSize(), 16);
    // Its blue channel, 170, is also the value pictures checks in the application icon.
    QCOMPARE(box.LabelProgram->palette().color(QPalette::WindowText), QColor(34, 102, 170));
    QCOMPARE(box.LabelSWUrl->palette().color(QPalette::WindowText), QColor(72, 136, 255));
    QCOMPARE(box.LabelSWUrl->palette().color(QPalette::Window), QColor(168, 200, 255));
    QVERIFY(box.LabelSWUrl->autoFillBackground());
    QCOMPARE(box.LabelKorvelUrl->palette().color(QPalette::WindowText), QColor(72, 136, 255));
    QCOMPARE(box.LabelSWUrl->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(box.LabelKorvelUrl->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(box.Label2->wordWrap());

    // The logo area matches the 100 by 100 size of Pictures::logo(100).
    QCOMPARE(box.ImageLogo->geometry(), QRect(12, 23, 100, 100));
    QVERIFY(!box.ImageLogo->pixmap().isNull());

    QCOMPARE(box.ButtonClose->text(), QStringLiteral("Schließen"));
    QCOMPARE(box.ButtonClose->geometry(), QRect(302, 207, 91, 30));
    // The button is the only control reached with Tab.
    for (QWidget* child : box.findChildren<QWidget*>()) {
        // The object name in the message tells which child took Tab focus.
        if (child != box.ButtonClose)
            QVERIFY2(!(child->focusPolicy() & Qt::TabFocus), qPrintable(child->objectName()));
    }
    QVERIFY(box.ButtonClose->focusPolicy() & Qt::TabFocus);
    // Created hidden, as all the program's windows.
    QVERIFY(!box.isVisible());
}

void TestInfo::aboutBoxLinksOpenTheirCaption_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("product") << "LabelSWUrl";
    QTest::newRow("maker") << "LabelKorvelUrl";
}

void TestInfo::aboutBoxLinksOpenTheirCaption() {
    QFETCH(QString, name);
    TFakeDesktop desktop;
    TFormKVInfo box(desktop);
    // Shown first so the label receives real mouse events.
    box.ShowInfo();
    auto* label = box.findChild<TClickLabel*>(name);
    QVERIFY(label);
    // The caption itself is what is opened, whatever it says.
    label->setText(QStringLiteral("https://changed.example/") + name);
    // The changed caption is opened, so the target is read from the text when clicked.
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(desktop.opened, QStringList{label->text()});
    // Other buttons and a press that ends outside the label do nothing.
    QTest::mouseClick(label, Qt::RightButton);
    QTest::mousePress(label, Qt::LeftButton);
    // Release at -5, -5 falls outside the label, so the press and release make no click.
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(desktop.opened.size(), 1);
    // The plain e-mail label is no link.
    QTest::mouseClick(box.Label6, Qt::LeftButton);
    QCOMPARE(desktop.opened.size(), 1);
}

void TestInfo::aboutBoxCloseAndShowAgain() {
    TFakeDesktop desktop;
    QWidget owner;
    // Owner placed away from the corner so centring over it differs from a default position.
    owner.setGeometry(300, 200, 600, 400);
    owner.show();
    TFormKVInfo box(desktop, &owner);
    box.ShowInfo();
    QVERIFY(box.isVisible());
    QVERIFY(box.isWindow());
    QVERIFY(!box.isModal());
    // No modal widget exists, so the owner stays usable while the box is open.
    QVERIFY(!QApplication::activeModalWidget());
    // Centred over the owner (within the frame the window manager adds).
    QVERIFY(qAbs(box.frameGeometry().center().x() - owner.frameGeometry().center().x()) <= 10);

    // The user moves the box; a second "Info" leaves it where it is.
    box.move(40, 50);
    // Position is read back, not assumed to be 40, 50, since the window manager may adjust it.
    const QPoint moved = box.pos();
    box.ShowInfo();
    QVERIFY(box.isVisible());
    QCOMPARE(box.pos(), moved);

    // Closing hides the same object, which ShowInfo brings back below.
    QTest::mouseClick(box.ButtonClose, Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), 0); // closing the box is no answer to anything
    // The same window comes back.
    box.ShowInfo();
    QVERIFY(box.isVisible());
    QCOMPARE(box.LabelVersionNumber->text(), FileVersion);
    // The slot hides the box like the click, and nothing was opened through the whole sequence.
    box.ButtonCloseClick();
    QVERIFY(box.isHidden());
    QVERIFY(desktop.opened.isEmpty());
}

void TestInfo::aboutBoxIgnoresVisualStyle() {
    // Containing QMenu shows a real sheet was loaded.
    const QString style = Pictures::styleSheet();
    QVERIFY(style.contains(QStringLiteral("QMenu")));
    // Applied application-wide, so it reaches the box too.
    qApp->setStyleSheet(style);
    TFakeDesktop desktop;
    TFormKVInfo box(desktop);
    box.ShowInfo();
    box.ensurePolished();
    QCOMPARE(box.palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(box.LabelProgram->font().pixelSize(), 16);
    QCOMPARE(box.LabelVersion->font().pixelSize(), 13);
    QCOMPARE(box.LabelSWUrl->palette().color(QPalette::WindowText), QColor(72, 136, 255));
    // Other dialogs do take the style's light background.
    QDialog other;
    // A plain dialog under the same sheet loses the white background, proving the sheet took
    // effect.
    other.show();
    other.ensurePolished();
    QVERIFY(other.palette().color(QPalette::Window) != QColor(Qt::white));
    // Clears the sheet so later tests see the default look.
    qApp->setStyleSheet(QString());
}

void TestInfo::pictures() {
    const QIcon app = Pictures::appIcon();
    QVERIFY(!app.isNull());
    QVERIFY(app.availableSizes().contains(QSize(16, 16)));
    QVERIFY(app.availableSizes().contains(QSize(64, 64)));
    for (const QIcon& icon : {Pictures::sendIcon(), Pictures::sendAllIcon()}) {
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(16, 16).toImage();
        // Drawn, not blank: some pixel is opaque.
        bool painted = false;
        // Both loops stop at the first pixel with alpha above 128.
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 128;
        QVERIFY(painted);
    }
    const QPixmap logo = Pictures::logo(100);
    QCOMPARE(logo.size(), QSize(100, 100));
    // A factor of 2.0 doubles the pixel size: 100 becomes 200 by 200.
    QCOMPARE(Pictures::logo(100, 2.0).size(), QSize(200, 200));
    QCOMPARE(Pictures::logo(50).size(), QSize(50, 50));
    // The message names any resource path that is missing.
    for (const char* path : {":/palavero/icon-16.png", ":/palavero/icon-256.png", ":/palavero/send-16.png",
                             ":/palavero/sendall-32.png", ":/palavero/logo-100.png", ":/palavero/korvel2014-light.qss"})
        QVERIFY2(QFile::exists(QLatin1String(path)), path);
    // The icon's main colour is the about box's blue.
    const QImage icon = app.pixmap(64, 64).toImage();
    // Its blue must lie within 40 of 170, the program name's blue (34, 102, 170), and exceed its
    // red.
    const QColor centre = icon.pixelColor(32, 40);
    QVERIFY2(qAbs(centre.blue() - 170) < 40 && centre.blue() > centre.red(), qPrintable(centre.name()));
}

// Q_OBJECT in a .cpp file needs the moc output included below for the slots to register.
PALAVERO_TEST_MAIN(TestInfo)
#include "tst_info.moc"
