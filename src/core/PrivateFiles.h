#pragma once

#include <QFile>
#include <QString>

// Files and folders of the user's own data: on Linux the data folder and every
// file the program makes are the user's alone (0700, 0600), and the log is
// never reached through a link someone planted. On Windows the data folder is
// common application data, shared by the computer's users as the installer
// set it up; links (reparse points) are refused there too.
namespace PrivateFiles {

// Makes the folder and any missing folder above it. The folders made, and the
// folder itself when it belongs to the user, are closed to others. True when
// the path is a folder afterwards.
bool makePath(const QString& path);

// Opens a file that must not exist yet (QIODevice::NewOnly is added), made
// readable and writable by the user alone.
bool createNew(QFile& file, QIODevice::OpenMode mode);

// Opens the file to append to it, made for the user alone when it is new.
// Refuses a symbolic link (Windows: a reparse point) in place of the file and
// anything but a regular file of the user: then `refusal` says why in German
// and SystemError holds no error. Other failures leave `refusal` empty.
bool openForAppend(QFile& file, QString* refusal);

} // namespace PrivateFiles
