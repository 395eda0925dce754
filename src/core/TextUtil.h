#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace TextUtil {

// Removes characters with codes up to 32 (blanks and control characters) from both ends.
QByteArray trim(const QByteArray& text);
QString trim(const QString& text);

// Splits a comma-separated list by the tolerant rule used for recipient lists and
// group member lists: commas separate items, and so does any run of characters
// with codes 1 to 32; such runs around a comma and at the start are skipped; an
// item starting with '"' runs to the closing quote ('""' stands for one quote);
// two commas in a row, or a comma at the very end, give an empty item. A byte 0
// ends the text.
QList<QByteArray> splitDelimited(const QByteArray& text);

// A computer's name as the list and the message header show it, so that no
// peer can pass as another by a character the reader cannot see or would take
// for another: control characters (C0, DEL, C1), the no-break space, the soft
// hyphen, punctuation that looks like ASCII (dashes, typographic quotes,
// single angle quotes, the modifier circumflex and tilde and the like), any
// other character that prints nothing, and a space at either end or after
// another space are written as \uXXXX, and a backslash as \\. Other names
// come back as they are.
QString visibleName(const QString& name);
// The same for a name in the system's code (Windows-1252), as bytes of that code.
QByteArray visibleName(const QByteArray& name);

} // namespace TextUtil
