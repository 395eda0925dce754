#include "platform/QtDesktop.h"

#include "core/Ansi.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <utility>

namespace {
// Read and converted a piece at a time: a log of years needs no more memory than this.
constexpr qint64 kPiece = 1024 * 1024;
} // namespace

TQtDesktop::TQtDesktop(QString textCopies) : FTextCopies(std::move(textCopies)) {}

bool TQtDesktop::openUrl(const QString& url) {
    QUrl u = QUrl::fromUserInput(url);
    if (!u.isValid())
        return false;
    return QDesktopServices::openUrl(u);
}

bool TQtDesktop::openFile(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool TQtDesktop::openTextFile(const QString& path) {
    if (!FTextCopies.isEmpty()) {
        const QString copy = writeUtf8Copy(path, FTextCopies);
        if (!copy.isEmpty())
            return openFile(copy);
    }
    // Without a copy the viewer gets the text itself: better garbled umlauts than nothing.
    return openFile(path);
}

QString TQtDesktop::writeUtf8Copy(const QString& path, const QString& folder) {
    QFile text(path);
    if (!text.open(QIODevice::ReadOnly) || !QDir().mkpath(folder))
        return {};
    const QString copyPath = QDir(folder).filePath(QFileInfo(path).fileName() + QStringLiteral(".txt"));
    QSaveFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || !copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    // One byte is one character in Windows-1252: the pieces convert on their own.
    while (!text.atEnd()) {
        const QByteArray piece = text.read(kPiece);
        if (piece.isEmpty() || copy.write(Ansi::toUnicode(piece).toUtf8()) < 0) {
            copy.cancelWriting();
            return {};
        }
    }
    return copy.commit() ? copyPath : QString();
}
