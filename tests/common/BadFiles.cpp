/*
 * Builds the test rows for store files that readers must refuse and creates each kind on disk, so
 * every reader's tests share the same cases and the same expected German reasons.
 */
#include "common/BadFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace BadFiles {

void addRows(qint64 limit) {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString notRegular = QStringLiteral("Unter diesem Namen besteht keine gewöhnliche Datei.");
    // Each row's kind names what make() creates; the reason is the exact text a reader is expected
    // to give.
    QTest::newRow("folder") << "folder" << "Unter diesem Namen besteht ein Ordner.";
#ifdef Q_OS_UNIX
    QTest::newRow("pipe: no hang") << "fifo" << notRegular;
    QTest::newRow("link to /dev/zero: no endless read") << "zero" << notRegular;
#endif
    // The limit is written with German digit grouping, so a limit of 1048576 reads 1.048.576 in
    // the expected text.
    QTest::newRow("too large")
        << "huge" << QStringLiteral("Die Datei ist größer als %1 Bytes.").arg(QLocale(QLocale::German).toString(limit));
}

bool make(const QString& kind, const QString& path, qint64 limit) {
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    if (kind == QLatin1String("zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
#endif
    // A sparse file: its size counts, nothing is written or read.
    QFile f(path);
    // One byte over the limit: a limit of 1000 gives a file of 1001 bytes.
    return f.open(QIODevice::WriteOnly) && f.resize(limit + 1);
}

} // namespace BadFiles
