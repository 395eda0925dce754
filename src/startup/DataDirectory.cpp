#include "startup/DataDirectory.h"

#include "core/FileReplace.h"
#include "core/PrivateFiles.h"
#include "platform/MessageBoxes.h"

#include <QDir>
#include <QTemporaryDir>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kStoreFiles[] = {QStringLiteral("PalaveroGroups.ini"), QStringLiteral("PalaveroTB.ini")};
const QString kTestFolder = QStringLiteral("testwol");
const QString kContactAdmin = QStringLiteral("Bitte kontaktieren Sie den Systemadministrator.");
} // namespace

QString TDataDirectory::pathFor(const QString& root) {
    QString base = root;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("Korvel/Palavero");
}

QString TDataDirectory::prepare(const QString& root, IMessageBoxes& boxes) {
    const QString dir = pathFor(root);
    // Made, or closed to others where it is the user's.
    if (!PrivateFiles::makePath(dir)) {
        boxes.show(QStringLiteral("Fehler beim Anlegen des Verzeichnisses: ") + dir + kCrLf + kCrLf + kContactAdmin,
                   IMessageBoxes::Icon::Error);
        return dir;
    }
    // A replace cut off by a kill leaves its new file beside the store.
    for (const QString& store : kStoreFiles)
        FileReplace::removeLeftovers(dir + QLatin1Char('/') + store);
    // The write test, also for a folder that exists: stores that cannot be
    // written are said at start, not first when a received file is lost. A
    // test folder left by a killed start is empty and goes first. The test
    // folder has a fresh name: whatever stands under the old one (a file, a
    // folder someone planted) says nothing about the right to write.
    QDir d(dir);
    d.rmdir(kTestFolder);
    QTemporaryDir probe(dir + QLatin1Char('/') + kTestFolder + QStringLiteral("-XXXXXX"));
    if (!probe.isValid()) {
        boxes.show(QStringLiteral("Fehler: Das Verzeichnis benötigt Schreibrechte: ") + dir + kCrLf + kCrLf +
                       kContactAdmin,
                   IMessageBoxes::Icon::Error);
        return dir;
    }
    return dir;
}
