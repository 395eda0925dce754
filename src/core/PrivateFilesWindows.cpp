/*
 * The Windows side of the private files. Folders are made with the permissions they inherit, and
 * new files use Qt's NewOnly. The log is opened for appending through CreateFileW without
 * following a reparse point, checked by its attributes, then handed to a QFile through a C runtime
 * descriptor.
 */
#include "core/PrivateFiles.h"

#include "core/FileErrorText.h"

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
    using FileErrorText::Refusal;
    const std::wstring native = QDir::toNativeSeparators(file.fileName()).toStdWString();
    // The reparse point itself is opened, not what it points to.
    HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // An open that fails leaves the Windows error in place and refusal untouched.
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool checked = ::GetFileInformationByHandle(handle, &info) != 0;
    // A handle that cannot be inspected, a reparse point or a folder is closed and refused. The
    // last error is then cleared so the refusal carries no system error.
    if (!checked || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        ::CloseHandle(handle);
        if (refusal)
            *refusal = FileErrorText::refusal(!checked ? Refusal::Unchecked
                                              : (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                                                  ? Refusal::Link
                                                  : Refusal::NotRegular);
        ::SetLastError(ERROR_SUCCESS);
        return false;
    }
    // On success the descriptor owns the handle. The handle is closed directly only when this
    // conversion fails.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return false;
    }
    // AutoCloseHandle hands the descriptor, and with it the handle, to the QFile. When the open
    // fails, _close releases both.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::_close(fd);
        return false;
    }
    return true;
}

} // namespace PrivateFiles
