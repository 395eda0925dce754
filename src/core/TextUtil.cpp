/*
 * Byte and text helpers: trimming of blanks and control characters, the tolerant comma-list split,
 * and the escaping of names for display. visibleName finds the first position that shownEscaped
 * marks, and returns the name untouched when there is none.
 */
#include "core/TextUtil.h"

#include "core/Ansi.h"

namespace {

// Codes 1 to 32 only. Byte 0 is excluded so that the at() sentinel past the end stops every
// blank-skipping loop.
bool isBlank(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// Characters of the system's code that look like others, or like nothing.
bool looksLikeAnother(char16_t c) {
    switch (c) {
    case 0x00A0: // no-break space
    case 0x00A6: // broken bar
    case 0x00AD: // soft hyphen
    case 0x00AF: // macron
    case 0x00B4: // acute accent
    case 0x00B7: // middle dot
    case 0x00B8: // cedilla
    case 0x00D7: // multiplication sign
    case 0x02C6: // modifier circumflex
    case 0x02DC: // small tilde
    case 0x2013: // en dash
    case 0x2014: // em dash
    case 0x2018: // quotation marks
    case 0x2019:
    case 0x201A:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2026: // ellipsis
    case 0x2039: // single angle quotation marks
    case 0x203A:
        return true;
    default:
        return false;
    }
}

// A space depends on its neighbour. In "a  b" the space at index 2 is escaped and the one at index
// 1 is not, so a single inner space stays as it is.
bool shownEscaped(const QString& name, qsizetype i) {
    const QChar c = name.at(i);
    if (c == u' ')
        return i == 0 || i == name.size() - 1 || name.at(i - 1) == u' ';
    return c == u'\\' || !c.isPrint() || looksLikeAnother(c.unicode());
}

} // namespace

namespace TextUtil {

QByteArray trim(const QByteArray& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Unlike isBlank, byte 0 counts here too, so leading and trailing NULs are trimmed.
    while (begin < end && static_cast<unsigned char>(text.at(begin)) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text.at(end - 1)) <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString trim(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QList<QByteArray> splitDelimited(const QByteArray& input) {
    QList<QByteArray> items;
    const qsizetype nul = input.indexOf('\0');
    const QByteArray text = nul >= 0 ? input.left(nul) : input;
    const qsizetype n = text.size();
    qsizetype p = 0;
    auto at = [&](qsizetype i) { return i < n ? text.at(i) : '\0'; };

    while (isBlank(at(p)))
        ++p;
    while (p < n) {
        QByteArray item;
        // A quoted item may hold commas and blanks. A missing closing quote takes the rest of the
        // text.
        if (at(p) == '"') {
            ++p;
            while (p < n) {
                if (at(p) == '"') {
                    // For the text "a""b" (outer quotes included) the item is a"b. A lone quote
                    // ends the item.
                    if (at(p + 1) == '"') {
                        item.append('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.append(at(p));
                ++p;
            }
        } else {
            const qsizetype start = p;
            // An unquoted item stops at a comma or at any code up to 32, so "a b" gives two items.
            while (p < n && static_cast<unsigned char>(at(p)) > 32 && at(p) != ',')
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (isBlank(at(p)))
            ++p;
        // One comma is consumed per item, so "a,,b" gives a, an empty item and b.
        if (at(p) == ',') {
            // Only when the comma is the very last byte: "a," gives a and an empty item.
            if (p + 1 >= n)
                items.append(QByteArray());
            do {
                ++p;
            } while (isBlank(at(p)));
        }
    }
    return items;
}

QString visibleName(const QString& name) {
    qsizetype first = 0;
    while (first < name.size() && !shownEscaped(name, first))
        ++first;
    if (first == name.size())
        return name;
    QString out = name.left(first);
    for (qsizetype i = first; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!shownEscaped(name, i))
            out += c;
        else if (c == u'\\')
            out += QLatin1String("\\\\");
        else
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
    }
    return out;
}

QByteArray visibleName(const QByteArray& name) {
    const QString text = Ansi::toUnicode(name);
    const QString shown = visibleName(text);
    // When nothing was escaped, the original bytes come back without passing through the code
    // conversion again.
    return shown == text ? name : Ansi::fromUnicode(shown);
}

} // namespace TextUtil
