/*
 * Turns a script's text, from an argument or from standard input, into the bytes of a message: it
 * decodes the text, drops a closing line break from input, makes every line break CR LF and
 * encodes the result with Ansi.
 */
#include "cli/ScriptText.h"

#include "core/Ansi.h"

#include <QStringDecoder>

namespace ScriptText {

QString textOfInput(const QByteArray& input) {
    const QByteArray bom("\xef\xbb\xbf");
    if (input.startsWith(bom))
        return QString::fromUtf8(input.mid(bom.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(input);
    // The stateless decoder covers the whole input, so a single invalid sequence sends all of it
    // through the system code.
    return utf8.hasError() ? Ansi::toUnicode(input) : text;
}

QByteArray fromArgument(const QString& text) {
    QString t = text;
    // Line breaks are first brought to LF so each becomes exactly one CR LF: "a\r\nb" would
    // otherwise end as "a\r\r\nb".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return Ansi::fromUnicode(t);
}

QByteArray fromInput(const QByteArray& input) {
    QString t = textOfInput(input);
    if (t.endsWith(QLatin1String("\r\n")))
        t.chop(2);
    else if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return fromArgument(t);
}

} // namespace ScriptText
