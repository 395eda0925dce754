/*
 * Parses group ini text into sections of key/value pairs, keeps a case-folded name index for
 * lookups, and writes back only each section's Members entry, in the encoding the file came in.
 * fromBytes turns the bytes into Windows-1252 according to their byte-order mark, scans them line
 * by line, and fills FSections and FIndex together, so the index is valid right after parsing.
 * Every later lookup by group name goes through indexOf, which rebuilds the index after
 * sectionsChanged marked it stale. Edits change FSections in place; toBytes and save convert back
 * to the remembered encoding.
 */
#include "groups/GroupFile.h"

#include "core/Ansi.h"
#include "core/ByteOrderMark.h"
#include "core/FileRead.h"
#include "core/FileReplace.h"
#include "core/TextUtil.h"

const QByteArray TGroupFile::kMembersKey = QByteArrayLiteral("Members");

namespace {

// The file's text as Windows-1252, and the encoding it was found in.
QByteArray decode(const QByteArray& bytes, TGroupFile::Encoding* encoding) {
    *encoding = ByteOrderMark::detect(bytes);
    // Plain Windows-1252 input passes through as it is; any other detected encoding is decoded to
    // Unicode and converted down, so names are always held in one form.
    if (*encoding == TGroupFile::Encoding::Ansi)
        return bytes;
    return Ansi::fromUnicode(ByteOrderMark::decode(bytes));
}

QByteArray encode(const QByteArray& ansi, TGroupFile::Encoding encoding) {
    if (encoding == TGroupFile::Encoding::Ansi)
        return ansi;
    // The reverse of decode: Windows-1252 back to Unicode, then encoded by ByteOrderMark::encode
    // in the remembered encoding.
    return ByteOrderMark::encode(Ansi::toUnicode(ansi), encoding);
}

} // namespace

namespace {
// Without leading and trailing blanks and control characters, as TextUtil::trim.
QByteArrayView trimmed(QByteArrayView text) {
    // Every byte up to 32 counts as blank, so tabs, CR and other control characters go as well as
    // spaces; bytes from 0x80 on are kept.
    while (!text.isEmpty() && static_cast<unsigned char>(text.front()) <= 32)
        text = text.sliced(1);
    while (!text.isEmpty() && static_cast<unsigned char>(text.back()) <= 32)
        text.chop(1);
    return text;
}

bool isAscii(const QByteArray& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}
} // namespace

bool TGroupFile::sameName(const QByteArray& a, const QByteArray& b) {
    if (a == b)
        return true;
    // The pure-ASCII case compares without converting, e.g. "Members" matches "MEMBERS"; anything
    // with a byte from 0x80 on is compared as Unicode, so accented Windows-1252 letters also match
    // across case.
    if (isAscii(a) && isAscii(b))
        return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
    return Ansi::toUnicode(a).compare(Ansi::toUnicode(b), Qt::CaseInsensitive) == 0;
}

QString TGroupFile::foldedName(const QByteArray& name) {
    if (!isAscii(name))
        return Ansi::toUnicode(name).toCaseFolded();
    // The ASCII fast path lowers only A to Z by adding 32, e.g. "PC-A" gives "pc-a", the same key
    // toCaseFolded gives for ASCII; fromBytes and indexOf must produce identical keys for lookups
    // to hit.
    QString folded(name.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (const char c : name)
        *out++ = QLatin1Char(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    return folded;
}

TGroupFile TGroupFile::fromBytes(const QByteArray& bytes) {
    TGroupFile file;
    QByteArray text = decode(bytes, &file.FEncoding);
    // Everything from the first NUL on is dropped before any line is read.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);

    // -1: before the first section; -2: inside a repeated section, whose lines are dropped.
    qsizetype current = -1;
    // Each name is folded once and looked up by hash.
    QHash<QString, qsizetype>& seen = file.FIndex;
    const QByteArrayView all(text);
    qsizetype pos = 0;
    const qsizetype n = all.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && all[end] != '\r' && all[end] != '\n')
            ++end;
        const QByteArrayView line = trimmed(all.sliced(pos, end - pos));
        // Skipping a single terminator means CR LF leaves an empty line behind, which the
        // empty-line check below then skips.
        pos = end + 1;
        if (line.isEmpty() || line.front() == ';')
            continue;
        // A header needs at least "[]" (giving an empty name); a line like "[a" is not a header
        // and is read as a key line.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const QByteArray name = trimmed(line.sliced(1, line.size() - 2)).toByteArray();
            const QString folded = foldedName(name);
            // A repeated name, in any letter case, sets current to -2, so its lines up to the next
            // header are dropped.
            if (seen.contains(folded)) {
                current = -2;
            } else {
                // The position is recorded before appending, so it is the index the new section
                // gets.
                seen.insert(folded, file.FSections.size());
                file.FSections.append(TSection{name, {}});
                current = file.FSections.size() - 1;
            }
            continue;
        }
        // Lines before the first header and lines of a dropped repeated section land here.
        if (current < 0)
            continue;
        const qsizetype eq = line.indexOf('=');
        // Split at the first '=': "Members = PC1, PC2" gives key "Members" and value "PC1, PC2";
        // "foo" gives key "foo" and an empty value.
        QByteArray key = (eq >= 0 ? trimmed(line.first(eq)) : line).toByteArray();
        QByteArray value = eq >= 0 ? trimmed(line.sliced(eq + 1)).toByteArray() : QByteArray();
        file.FSections[current].entries.append({std::move(key), std::move(value)});
    }
    // The index built while parsing already matches FSections, so the first lookup needs no
    // rebuild.
    file.FIndexValid = true;
    return file;
}

TGroupFile TGroupFile::load(const QString& path, LoadStatus* status, QString* reason) {
    QByteArray bytes;
    LoadStatus result = LoadStatus::Loaded;
    // Only a successful read leaves bytes to parse; a missing and an unreadable file both give a
    // default store, empty and Ansi, told apart only through status.
    switch (FileRead::readAll(path, kMaxFileSize, &bytes, reason)) {
    case FileRead::Status::Read:
        break;
    case FileRead::Status::Missing:
        result = LoadStatus::Missing;
        break;
    case FileRead::Status::Unreadable:
        result = LoadStatus::Unreadable;
        break;
    }
    if (status)
        *status = result;
    return result == LoadStatus::Loaded ? fromBytes(bytes) : TGroupFile();
}

qsizetype TGroupFile::indexOf(const QByteArray& group) const {
    if (!FIndexValid) {
        FIndex.clear();
        FIndex.reserve(FSections.size());
        // Backwards, so that the first section of a name wins.
        for (qsizetype i = FSections.size() - 1; i >= 0; --i)
            FIndex.insert(foldedName(FSections.at(i).name), i);
        FIndexValid = true;
    }
    return FIndex.value(foldedName(group), -1);
}

QList<QByteArray> TGroupFile::groupNames() const {
    QList<QByteArray> names;
    names.reserve(FSections.size());
    for (const TSection& s : FSections)
        names.append(s.name);
    return names;
}

bool TGroupFile::contains(const QByteArray& group) const {
    return indexOf(group) >= 0;
}

std::optional<QByteArray> TGroupFile::value(const QByteArray& group, const QByteArray& key) const {
    const qsizetype i = indexOf(group);
    if (i < 0)
        return std::nullopt;
    return entryValue(FSections.at(i), key);
}

std::optional<QByteArray> TGroupFile::entryValue(const TSection& section, const QByteArray& key) {
    // The first key matching by sameName wins, so "members=" in a file is found as the Members
    // entry.
    for (const auto& [k, v] : section.entries) {
        if (sameName(k, key))
            return v;
    }
    return std::nullopt;
}

QByteArray TGroupFile::membersText(const QByteArray& group) const {
    return value(group, kMembersKey).value_or(QByteArray());
}

QList<QByteArray> TGroupFile::members(const QByteArray& group) const {
    QList<QByteArray> names = TextUtil::splitDelimited(membersText(group));
    // Empty items of the split result are dropped, so callers only see real names.
    names.removeIf([](const QByteArray& name) { return name.isEmpty(); });
    return names;
}

void TGroupFile::setMembersText(const QByteArray& group, const QByteArray& text) {
    qsizetype i = indexOf(group);
    // A missing group is appended with the caller's spelling; sectionsChanged makes the next
    // lookup rebuild the index to include it.
    if (i < 0) {
        FSections.append(TSection{group, {}});
        i = FSections.size() - 1;
        sectionsChanged();
    }
    auto& entries = FSections[i].entries;
    // An existing Members key in any letter case is overwritten in place, keeping its spelling;
    // only entries change, so the index stays valid.
    for (auto& [k, v] : entries) {
        if (sameName(k, kMembersKey)) {
            v = text;
            return;
        }
    }
    entries.append({kMembersKey, text});
}

void TGroupFile::setMembers(const QByteArray& group, const QList<QByteArray>& names) {
    setMembersText(group, memberListText(names));
}

bool TGroupFile::removeGroup(const QByteArray& group) {
    const qsizetype i = indexOf(group);
    if (i < 0)
        return false;
    // Removal shifts every later position down, so the index must be rebuilt.
    FSections.removeAt(i);
    sectionsChanged();
    return true;
}

QByteArray TGroupFile::memberListText(const QList<QByteArray>& names) {
    QByteArray text;
    // Each name is followed by a comma: {"PC1","PC2"} gives "PC1,PC2,".
    for (const QByteArray& name : names) {
        text += name;
        text += ',';
    }
    return text;
}

QByteArray TGroupFile::toBytes() const {
    // A store without groups is written as zero bytes, with no byte-order mark even when a Unicode
    // encoding is remembered.
    if (FSections.isEmpty())
        return {};
    QByteArray text;
    for (const TSection& s : FSections) {
        text += '[' + s.name + "]\r\n";
        // Only the Members entry is written, so other keys read from the file are not kept; a
        // section without one is written with an empty "Members=".
        text += kMembersKey + '=' + entryValue(s, kMembersKey).value_or(QByteArray()) + "\r\n";
        text += "\r\n";
    }
    return encode(text, FEncoding);
}

bool TGroupFile::save(const QString& path) const {
    return FileReplace::write(path, toBytes());
}

bool TGroupFile::save(const QString& path, QString* reason) const {
    return FileReplace::write(path, toBytes(), reason);
}
