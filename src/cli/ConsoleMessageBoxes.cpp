/*
 * Console form of the message boxes: each message is printed as one prefixed line on the stream,
 * and every question is shown the same way and answered No.
 */
#include "cli/ConsoleMessageBoxes.h"

#include "platform/ConsoleOutput.h"

void TConsoleMessageBoxes::show(const QString& text, Icon, const QString&) {
    QString line = text.trimmed();
    // \r\n is replaced before \n, so a Windows line break becomes one space, not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    writeConsoleText(FStream, FProgram + QStringLiteral(": ") + line + QLatin1Char('\n'));
}

bool TConsoleMessageBoxes::ask(const QString& caption, const QString& text, Icon icon) {
    show(text, icon, caption);
    return false;
}
