/*
 * Replaces a file's content as a whole. write puts the bytes into a new file with a random name
 * beside the path and renames it over the path, so the path changes only through that final
 * rename. A failed write removes its new file. removeLeftovers deletes new files that remain
 * beside the path, matched by the exact name pattern and by age. programStart gives a bound later
 * than nothing this run wrote.
 */
#include "core/FileReplace.h"

#include "core/FileErrorText.h"
#include "core/PrivateFiles.h"
#include "core/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace FileReplace {

namespace {

// The ending of the program's new files: "<file name>.<six letters or digits>.palavero-neu".
const QString kNewFileEnding = QStringLiteral(".palavero-neu");
constexpr qsizetype kTagLength = 6;
constexpr int kNameAttempts = 16;
// Set during static initialisation, before this run writes any new file. Files last changed before
// it were not written by this run.
const QDateTime kProgramStart = QDateTime::currentDateTimeUtc();

// `error` is the system's error number of the failed step (0 when unknown).
bool fail(QString* reason, int error, QFileDevice::FileError fileError, const QString& path) {
    if (reason)
        *reason = FileErrorText::reason(error, fileError, path);
    return false;
}

bool isTagCharacter(QChar c) {
    return c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QString newFileName(const QString& path) {
    static const char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = path + QLatin1Char('.');
    for (qsizetype i = 0; i < kTagLength; ++i)
        name += QLatin1Char(kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters) - 1)]);
    return name + kNewFileEnding;
}

// The name of a new file of a replace of `fileName`.
bool isNewFileName(const QString& name, const QString& fileName) {
    // For "groups.ini" a matching name has exactly 10 + 1 + 6 + 13 = 30 characters, with a dot
    // after the file name and the ending at the end.
    if (name.size() != fileName.size() + 1 + kTagLength + kNewFileEnding.size() || !name.startsWith(fileName) ||
        name.at(fileName.size()) != u'.' || !name.endsWith(kNewFileEnding))
        return false;
    for (qsizetype i = fileName.size() + 1; i < fileName.size() + 1 + kTagLength; ++i) {
        if (!isTagCharacter(name.at(i)))
            return false;
    }
    return true;
}

// Renames `from` over `to`, replacing it; the system's error number, 0 on success.
int renameOver(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    // An error_code that is set but holds 0 still counts as a failure and is reported as EIO, so 0
    // means success only.
    return error ? (error.value() != 0 ? error.value() : EIO) : 0;
}

} // namespace

QDateTime programStart() {
    return kProgramStart;
}

bool write(const QString& path, const QByteArray& bytes, QString* reason) {
    const QFileInfo old(path);
    if (old.isDir())
        return fail(reason, EISDIR, QFileDevice::OpenError, path);
    QFile file;
    // A fresh name for each try; an existing file is never opened.
    for (int attempt = 1;; ++attempt) {
        file.setFileName(newFileName(path));
        SystemError::clear();
        // Unbuffered: an error of any write (a full disk) shows at that write.
        if (PrivateFiles::createNew(file, QIODevice::WriteOnly | QIODevice::Unbuffered))
            break;
        const int error = SystemError::last();
        // Only a name clash is retried, up to 16 tries. Any other error, or a clash on the last
        // try, fails at once.
        if (error != EEXIST || attempt == kNameAttempts)
            return fail(reason, error, file.error(), path);
    }
    // cancel closes and deletes the partly written new file, so a failure leaves no new file
    // behind.
    const auto cancel = [&](int error, QFileDevice::FileError fileError) {
        file.close();
        file.remove();
        return fail(reason, error, fileError, path);
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        SystemError::clear();
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        // A write that returns 0 counts as a failure, which also keeps the loop from spinning
        // without progress.
        if (n <= 0)
            return cancel(SystemError::last(), file.error());
        done += qsizetype(n);
    }
    // Close can report an error too; the rename runs only on a file written and closed without
    // one.
    file.close();
    if (file.error() != QFileDevice::NoError)
        return cancel(0, file.error());
    if (const int error = renameOver(file.fileName(), path))
        return cancel(error, QFileDevice::RenameError);
    return true;
}

int removeLeftovers(const QString& path, const QDateTime& olderThan) {
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    QDir dir = info.absoluteDir();
    int removed = 0;
    // The wildcard only narrows the listing. isNewFileName then checks the exact shape, so
    // "a.ini.x.palavero-neu", with a one-character tag, is kept.
    const QFileInfoList candidates = dir.entryInfoList({fileName + QStringLiteral(".*") + kNewFileEnding},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& candidate : candidates) {
        // Only files last modified before olderThan are removed. A file that cannot be removed is
        // skipped and not counted.
        if (isNewFileName(candidate.fileName(), fileName) && candidate.lastModified() < olderThan &&
            dir.remove(candidate.fileName()))
            ++removed;
    }
    return removed;
}

} // namespace FileReplace
