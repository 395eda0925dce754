#pragma once

#include "platform/Desktop.h"

#include <QString>

// The desktop's default programs through Qt. Where the desktop's text viewer
// reads UTF-8 (Linux), a text in the system's code (Windows-1252) is handed
// to it as a UTF-8 copy in a folder of the user's own; elsewhere as it is.
class TQtDesktop : public IDesktop {
public:
    // textCopies: the folder for the UTF-8 copies; empty: texts go as they are.
    explicit TQtDesktop(QString textCopies = {});
    bool openUrl(const QString& url) override;
    bool openFile(const QString& path) override;
    bool openTextFile(const QString& path) override;

    // Writes the UTF-8 copy of a Windows-1252 text into the folder, readable
    // by the user alone, in place of an earlier copy; its path, or empty when
    // it could not be written.
    static QString writeUtf8Copy(const QString& path, const QString& folder);

private:
    QString FTextCopies;
};
