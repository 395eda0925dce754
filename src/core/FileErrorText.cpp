/*
 * Turns failed file operations into German reasons for the user. A system error number maps to a
 * fixed sentence, or else to a generic one with the number and the C library's text. Without a
 * number, the path and the Qt file error decide. refusal says why the program declined a file, and
 * message joins what failed, the native path and the reason.
 */
#include "core/FileErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

QString fromSystemError(int systemError) {
    switch (systemError) {
    case EACCES:
    case EPERM:
        return QStringLiteral("Zugriff verweigert.");
    case ENOSPC:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");
    case EFBIG:
        return QStringLiteral("Die Datei ist zu groß für den Datenträger.");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("Das Speicherkontingent ist erschöpft.");
#endif
    case EROFS:
        return QStringLiteral("Das Dateisystem ist schreibgeschützt.");
    case ENOENT:
        return QStringLiteral("Der Ordner existiert nicht.");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
    case EISDIR:
        return QStringLiteral("Unter diesem Namen besteht ein Ordner.");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des Datenträgers.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Name ist zu lang.");
    case EINVAL:
        return QStringLiteral("Der Name enthält Zeichen, die das Dateisystem nicht erlaubt.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele offene Dateien.");
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return QStringLiteral("Die Datei wird gerade benutzt.");
    default:
        break;
    }
    // A number without its own sentence shows the number and strerror's text, decoded as local
    // 8-bit.
    return QStringLiteral("Systemfehler %1 (%2).")
        .arg(systemError)
        .arg(QString::fromLocal8Bit(std::strerror(systemError)));
}

// Whether a part of the path before its last name is a file. Windows reports
// that as a missing folder.
bool fileInPath(const QString& path) {
    // Walks up from the folder that holds the path until it finds an existing entry, which
    // decides. For "/tmp/a.txt/b" with a.txt a file, the first check finds "/tmp/a.txt", which is
    // not a folder, so the result is true.
    QString dir = QFileInfo(path).absolutePath();
    for (;;) {
        const QFileInfo info(dir);
        if (info.exists())
            return !info.isDir();
        const QString up = info.absolutePath();
        // At the root, absolutePath gives back the same path, which ends the walk when nothing on
        // the path exists.
        if (up == dir)
            return false;
        dir = up;
    }
}

} // namespace

namespace FileErrorText {

QString reason(int systemError, QFileDevice::FileError error, const QString& path) {
    // This is checked before the number is used as it stands, so an ENOENT caused by a file inside
    // the path reads as a part that is not a folder.
    if (systemError == ENOENT && !path.isEmpty() && fileInPath(path))
        return fromSystemError(ENOTDIR);
    if (systemError != 0)
        return fromSystemError(systemError);
    // With no system number, an existing folder at the path explains the failure before the Qt
    // error is consulted.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        return fromSystemError(EISDIR);
    // OpenError and every code not listed fall through to the generic could-not-open sentence.
    switch (error) {
    case QFileDevice::PermissionsError:
        return fromSystemError(EACCES);
    case QFileDevice::ReadError:
        return QStringLiteral("Die Datei konnte nicht gelesen werden.");
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        return QStringLiteral("Die Datei konnte nicht vollständig geschrieben werden.");
    case QFileDevice::RenameError:
        return QStringLiteral("Die neue Datei konnte nicht an die Stelle der alten treten.");
    case QFileDevice::ResourceError:
        return QStringLiteral("Zu wenig Speicher oder Systemressourcen.");
    default:
        break;
    }
    return QStringLiteral("Die Datei konnte nicht geöffnet werden.");
}

QString refusal(Refusal why) {
    switch (why) {
    case Refusal::Link:
        return QStringLiteral("Unter diesem Namen steht eine Verknüpfung; ihr wird nicht gefolgt.");
    case Refusal::NotRegular:
        return QStringLiteral("Unter diesem Namen steht keine gewöhnliche Datei.");
    case Refusal::OtherOwner:
        return QStringLiteral("Die Datei gehört einem anderen Benutzer.");
    // Unchecked, like any value the switch does not name, ends in the could-not-check sentence.
    case Refusal::Unchecked:
        break;
    }
    return QStringLiteral("Die Datei konnte nicht geprüft werden.");
}

QString message(const QString& what, const QString& path, const QString& reason) {
    // No separator is added between what and the path, so what must bring its own. CR LF puts the
    // reason on a line of its own.
    return what + QDir::toNativeSeparators(path) + QStringLiteral("\r\n") + reason;
}

} // namespace FileErrorText
