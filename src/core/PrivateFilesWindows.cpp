#include "core/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace PrivateFiles {

// The data folder is common application data: folders made there inherit
// the permissions the installer gave it, shared by the computer's users.
bool makePath(const QString& path) {
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

bool createNew(QFile& file, QIODevice::OpenMode mode) {
    return file.open(mode | QIODevice::NewOnly);
}

bool openForAppend(QFile& file, QString* refusal) {
    const std::wstring native = QDir::toNativeSeparators(file.fileName()).toStdWString();
    // The reparse point itself is opened, not what it points to.
    HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    QString refused;
    if (!::GetFileInformationByHandle(handle, &info))
        refused = QStringLiteral("Die Datei konnte nicht geprüft werden.");
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refused = QStringLiteral("Unter diesem Namen steht eine Verknüpfung; ihr wird nicht gefolgt.");
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        refused = QStringLiteral("Unter diesem Namen steht keine gewöhnliche Datei.");
    if (!refused.isEmpty()) {
        ::CloseHandle(handle);
        if (refusal)
            *refusal = refused;
        ::SetLastError(ERROR_SUCCESS);
        return false;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return false;
    }
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::_close(fd);
        return false;
    }
    return true;
}

} // namespace PrivateFiles
