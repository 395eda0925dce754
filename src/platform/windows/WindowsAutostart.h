#pragma once

#include "platform/Autostart.h"

// The value named after the application title under the current user's Run
// key (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run), a
// REG_SZ holding the command. The key is never created; removing the entry
// stores the empty string, the value itself stays. An empty or missing value
// is no entry. A program path with a blank is written in quotes: unquoted,
// "C:\Program Files\…" lets Windows try C:\Program.exe first. Reading gives
// the command without them, so that a quoted and an unquoted value naming the
// same program are the same entry.
class TWindowsAutostart : public IAutostart {
public:
    static constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    // The Run key below HKEY_CURRENT_USER (another key for tests).
    explicit TWindowsAutostart(QString runKey = QString::fromLatin1(kRunKey));

    QString read(const QString& title) const override;
    bool write(const QString& title, const QString& command) override;
    QString optionText() const override { return QStringLiteral("Programm beim Start von Windows aktivieren"); }

    // The Run value of a command, and the command of a Run value.
    static QString runValue(const QString& command);
    static QString commandOfRunValue(const QString& value);

private:
    QString FRunKey;
};
