/*
 * Converts between the bytes of a snippet file and a list of TSnippet rows, and keeps the encoding
 * it detected so that a later write uses the same one. load reads through FileRead with a size
 * cap, maps the outcome to LoadStatus, and parses only bytes that were read. save encodes with
 * toBytes and hands the bytes to FileReplace.
 */
#include "snippets/SnippetFile.h"

#include "core/FileRead.h"
#include "core/FileReplace.h"

namespace {

bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Splits at the first "=", so "mfg=a=b" gives key "mfg" and text "a=b", and "=x" gives an empty
// key; a line with no "=" gives an empty row.
TSnippet rowOf(QStringView line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    return {line.left(eq).toString(), line.mid(eq + 1).toString()};
}

} // namespace

TSnippetFile TSnippetFile::fromBytes(const QByteArray& bytes) {
    TSnippetFile file;
    const QString decoded = ByteOrderMark::decode(bytes, &file.FEncoding);
    QStringView text(decoded);
    // Everything from the first NUL on is dropped before the lines are split.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);

    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && !isLineEnd(text.at(end)))
            ++end;
        file.FRows.append(rowOf(text.sliced(pos, end - pos)));
        // CR LF is one break; a lone CR or LF is one too.
        pos = end + 1;
        if (end < n && text.at(end) == QLatin1Char('\r') && pos < n && text.at(pos) == QLatin1Char('\n'))
            ++pos;
    }
    return file;
}

QByteArray TSnippetFile::toBytes() const {
    QString text;
    qsizetype size = 0;
    for (const TSnippet& row : FRows)
        size += row.key.size() + row.text.size() + 3;
    text.reserve(size);
    for (const TSnippet& row : FRows) {
        text += row.key;
        text += QLatin1Char('=');
        text += row.text;
        text += QLatin1String("\r\n");
    }
    return ByteOrderMark::encode(text, FEncoding);
}

TSnippetFile TSnippetFile::load(const QString& path, LoadStatus* status, QString* reason) {
    QByteArray bytes;
    switch (FileRead::readAll(path, kMaxFileSize, &bytes, reason)) {
    case FileRead::Status::Read:
        break;
    case FileRead::Status::Missing:
        if (status)
            *status = LoadStatus::Missing;
        return {};
    case FileRead::Status::Unreadable:
        if (status)
            *status = LoadStatus::Unreadable;
        return {};
    }
    if (status)
        *status = LoadStatus::Loaded;
    return fromBytes(bytes);
}

bool TSnippetFile::save(const QString& path, QString* reason) const {
    return FileReplace::write(path, toBytes(), reason);
}
