#include "core/PrivateFiles.h"

#include "core/FileErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {
constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
} // namespace

bool makePath(const QString& path) {
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    for (QString dir = target; !QFileInfo::exists(dir);) {
        missing.prepend(dir);
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir)
            break;
        dir = up;
    }
    for (const QString& dir : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(dir).constData(), kPrivateFolder) != 0 && errno != EEXIST)
            return false;
    }
    const QByteArray native = QFile::encodeName(target);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    // Made open to others by an earlier version: closed to them, and left as
    // it is for the user.
    if (st.st_uid == ::geteuid() && (st.st_mode & 0077) != 0)
        ::chmod(native.constData(), st.st_mode & 0700);
    return true;
}

bool createNew(QFile& file, QIODevice::OpenMode mode) {
    return file.open(mode | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool openForAppend(QFile& file, QString* refusal) {
    using FileErrorText::Refusal;
    const auto refuse = [refusal](Refusal why) {
        if (refusal)
            *refusal = FileErrorText::refusal(why);
        errno = 0;
        return false;
    };
    const QByteArray native = QFile::encodeName(file.fileName());
    // Not blocking: a fifo planted in its place must not hold the program.
    const int fd = ::open(native.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kPrivateFile);
    if (fd < 0) {
        // ELOOP: a link; ENXIO: a fifo nobody reads (or a device without its driver).
        if (errno == ELOOP)
            return refuse(Refusal::Link);
        if (errno == ENXIO)
            return refuse(Refusal::NotRegular);
        return false;
    }
    struct stat st {};
    const bool checked = ::fstat(fd, &st) == 0;
    if (!checked || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(!checked               ? Refusal::Unchecked
                      : !S_ISREG(st.st_mode) ? Refusal::NotRegular
                                             : Refusal::OtherOwner);
    }
    // Written by an earlier version open to others: closed.
    if ((st.st_mode & 0077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace PrivateFiles
