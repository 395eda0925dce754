#include "platform/windows/WindowsAutostart.h"

#include "platform/windows/WindowsRegistry.h"

TWindowsAutostart::TWindowsAutostart(QString runKey) : FRunKey(std::move(runKey)) {}

QString TWindowsAutostart::runValue(const QString& command) {
    if (!command.contains(QLatin1Char(' ')) || command.startsWith(QLatin1Char('"')))
        return command;
    return QLatin1Char('"') + command + QLatin1Char('"');
}

QString TWindowsAutostart::commandOfRunValue(const QString& value) {
    if (!value.startsWith(QLatin1Char('"')))
        return value;
    const qsizetype end = value.indexOf(QLatin1Char('"'), 1);
    if (end < 0)
        return value;
    // The program between the quotes, the arguments after them as written.
    return value.mid(1, end - 1) + value.mid(end + 1);
}

QString TWindowsAutostart::read(const QString& title) const {
    return commandOfRunValue(TRegistryKey(FRunKey, TRegistryKey::Mode::Read).string(title).value_or(QString()));
}

bool TWindowsAutostart::write(const QString& title, const QString& command) {
    TRegistryKey key(FRunKey, TRegistryKey::Mode::Write);
    // Written through at once, so that a change survives a crash or a power cut.
    return key.setString(title, runValue(command)) && key.flush();
}
