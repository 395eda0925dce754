/*
 * Gives Windows file errors in errno's spelling by looking at the thread's last Windows error
 * first and at errno second. clear() resets both sources, so a stale value from either one cannot
 * be taken for the error of the next operation.
 */
#include "core/SystemError.h"

#include <cerrno>

#include <windows.h>

// Not in every SDK's winerror.h (mingw-w64 lacks it).
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace SystemError {

namespace {

// Several Windows codes fold into one errno value. Any code not listed, ERROR_SUCCESS included,
// gives 0, which last() treats as no answer and falls back to errno.
int fromWindows(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
        return EIO;
    default:
        return 0;
    }
}

} // namespace

void clear() {
    errno = 0;
    // Without this, a Windows error left by an earlier call would win over errno in last().
    SetLastError(ERROR_SUCCESS);
}

int last() {
    // Qt's files call the system, which sets the thread's last error; the
    // C library's own calls set errno.
    if (const int error = fromWindows(GetLastError()))
        return error;
    return errno;
}

} // namespace SystemError
