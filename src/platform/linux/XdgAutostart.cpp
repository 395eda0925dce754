/*
 * Reads and writes a per-user desktop autostart entry whose Exec line holds one program path.
 * write builds the whole entry text from execValue and escapeString and hands it to FileReplace.
 * read scans the file's [Desktop Entry] section and turns the Exec value back into the command
 * through unescapeString and commandOfExec. The layers are undone in reverse order: execValue
 * quotes and then string-escapes, and reading first removes the string escapes and then the
 * quotes.
 */
#include "platform/linux/XdgAutostart.h"

#include "core/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Characters that make an argument of an Exec line need quotes.
bool needsQuotes(const QString& program) {
    // Only the program text is checked, before any '%' is doubled: /usr/bin/app needs no quotes,
    // while /opt/my app/run needs them for its blank.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (const QChar c : program) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

// The escapes of a desktop-entry string value.
QString escapeString(const QString& text) {
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescapeString(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash as the last character has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // An unknown escape such as backslash-q keeps both characters, so text outside these
            // escapes reads back unchanged.
            out += c;
            out += next;
        }
    }
    return out;
}

bool isFalse(const QString& value) {
    return value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
}

bool isTrue(const QString& value) {
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString TXdgAutostart::filePath(const QString& title) {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset, as the XDG base directory rules require: with
    // home /home/u and title App the path is /home/u/.config/autostart/App.desktop.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/") + title + QStringLiteral(".desktop");
}

QString TXdgAutostart::execValue(const QString& program) {
    QString arg = program;
    // Doubling '%' keeps a path such as /x/50% from being read as an Exec field code;
    // commandOfExec halves it again.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (needsQuotes(program)) {
        QString quoted = QStringLiteral("\"");
        // Inside the quotes, each of ", `, $ and backslash gets a backslash, and escapeString then
        // doubles every backslash: the path /a\b is stored as "/a\\\\b", with four backslashes
        // inside the quotes.
        for (const QChar c : std::as_const(arg)) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = quoted + QLatin1Char('"');
    }
    return escapeString(arg);
}

QString TXdgAutostart::commandOfExec(const QString& value) {
    // The string escapes come off first, because execValue put them on last.
    const QString exec = unescapeString(value);
    QString out;
    qsizetype i = 0;
    if (exec.startsWith(QLatin1Char('"'))) {
        // The program as one quoted argument; the rest of the line follows it as written.
        for (i = 1; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i) {
            // A backslash inside the quotes is dropped and the character after it is kept, so an
            // escaped quote does not end the argument.
            if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size())
                ++i;
            out += exec.at(i);
        }
        if (i < exec.size())
            ++i; // the closing quote
    }
    // An unquoted value is the whole command. After a quoted program, anything past the closing
    // quote is appended as written.
    out += exec.mid(i);
    return out.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

QString TXdgAutostart::read(const QString& title) const {
    QFile file(filePath(title));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    bool inEntry = false;
    QString exec;
    bool hidden = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each section header switches the state, so keys count only between [Desktop Entry] and
        // the next header.
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' and '#' comment lines are skipped.
        if (!inEntry || eq < 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A later Exec replaces an earlier one, but a hiding key, once seen, stays in force
        // whatever follows it.
        if (key == QLatin1String("Exec"))
            exec = commandOfExec(value);
        else if (key == QLatin1String("Hidden"))
            hidden = hidden || isTrue(value);
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            hidden = hidden || isFalse(value);
    }
    // A missing, unreadable or hidden entry gives the empty string, the same as no entry at all.
    return hidden ? QString() : exec;
}

bool TXdgAutostart::write(const QString& title, const QString& command) {
    const QString path = filePath(title);
    // Writing fails before any file is touched when the autostart directory cannot be made.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QByteArray text = "[Desktop Entry]\nType=Application\nName=Palavero Lite\n";
    text += "Exec=" + execValue(command).toUtf8() + "\n";
    // A program that is gone (the package purged) starts nothing and says nothing at login.
    if (!command.isEmpty())
        text += "TryExec=" + escapeString(command).toUtf8() + "\n";
    else
        text += "Hidden=true\n";
    // An empty command writes an entry with an empty Exec that both hiding keys switch off, which
    // read then reports as no entry.
    text += "X-GNOME-Autostart-enabled=" + QByteArray(command.isEmpty() ? "false" : "true") + "\n";
    return FileReplace::write(path, text);
}
