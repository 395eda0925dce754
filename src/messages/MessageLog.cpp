#include "messages/MessageLog.h"

#include "core/FileErrorText.h"
#include "core/PrivateFiles.h"
#include "core/SystemError.h"
#include "core/Timestamp.h"

#include <QFile>
#include <QFileInfo>


#include <utility>

namespace {
const QByteArray kCrLf("\r\n");
} // namespace

TMessageLog::TMessageLog(const ILiveSettings& settings, IMessageBoxes& boxes, IDesktop& desktop,
                         std::function<QString()> dataDirectory, QObject* parent)
    : QObject(parent), FSettings(settings), FBoxes(boxes), FDesktop(desktop),
      FDataDirectory(std::move(dataDirectory)), FClock(&Timestamp::nowAnsi) {}

QString TMessageLog::LogFilePath() const {
    QString dir = FDataDirectory ? FDataDirectory() : QString();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Palavero.Log");
}

TMessageLog::~TMessageLog() {
    FErrorBoxOpen = true;
    flushLog();
}

void TMessageLog::AppendToLog(const QByteArray& entry) {
    if (!FSettings.historyEnabled()) {
        flushLog();
        return;
    }
    writeEntries(std::exchange(FQueued, {}) + entry);
}

void TMessageLog::queueForLog(const QByteArray& entry) {
    if (FSettings.historyEnabled())
        FQueued += entry;
}

void TMessageLog::flushLog() {
    // Taken first: a box opened below may let further entries be gathered and flushed.
    if (!FQueued.isEmpty())
        writeEntries(std::exchange(FQueued, {}));
}

void TMessageLog::writeEntries(const QByteArray& entry) {
    const QString path = LogFilePath();
    QFile file(path);
    SystemError::clear();
    // Unbuffered: an error (a full disk) shows at the write, not at a flush.
    // A link or another user's file planted in its place is not written to.
    // Such a refusal is said once until the log is written again.
    QString refusal;
    if (!PrivateFiles::openForAppend(file, &refusal)) {
        if (!refusal.isEmpty() && std::exchange(FRefusalSaid, true))
            return;
        if (refusal.isEmpty())
            refusal = FileErrorText::reason(SystemError::last(), file.error(), path);
        showError(FileErrorText::message(QStringLiteral("Fehler beim Öffnen der Log-Datei: "), path, refusal));
        return;
    }
    FRefusalSaid = false;
    const qint64 before = file.size();
    SystemError::clear();
    if (file.write(entry) == entry.size() && file.error() == QFileDevice::NoError) {
        file.close();
        FWriteFailed = false;
        return;
    }
    // Half an entry would run on into the next one: the file goes back to
    // where it was. Said once until an entry is written again.
    const QString reason = FileErrorText::reason(SystemError::last(), file.error(), path);
    file.resize(before);
    file.close();
    if (FWriteFailed)
        return;
    FWriteFailed = true;
    showError(FileErrorText::message(QStringLiteral("Fehler beim Schreiben der Log-Datei: "), path, reason));
}


void TMessageLog::showError(const QString& text) {
    // While one box is open (its modal loop may handle further datagrams), a
    // further failure opens no second one.
    if (FErrorBoxOpen)
        return;
    FErrorBoxOpen = true;
    FBoxes.show(text);
    FErrorBoxOpen = false;
}

void TMessageLog::OpenHistory() {
    flushLog();
    const QString path = LogFilePath();
    if (QFileInfo::exists(path))
        FDesktop.openTextFile(path);
}

void TMessageLog::ConfirmClearHistory() {
    if (FBoxes.ask(QStringLiteral("History löschen"),
                   QStringLiteral("Alle History-Einträge wirklich löschen?"), IMessageBoxes::Icon::Question))
        ClearHistory();
}

void TMessageLog::ClearHistory() {
    if (!FBoxes.ask(QStringLiteral("History löschen"),
                    QStringLiteral("Soll die History wirklich gelöscht werden?"),
                    IMessageBoxes::Icon::Information))
        return;
    FQueued.clear(); // they would have been written and now deleted
    QFile::remove(LogFilePath());
    Q_EMIT historyCleared();
}

QByteArray TMessageLog::timestampText() const {
    return FClock ? FClock() : Timestamp::nowAnsi();
}

void TMessageLog::setClock(std::function<QByteArray()> clock) {
    FClock = std::move(clock);
}

QByteArray TMessageLog::sentEntry(const QByteArray& recipient, const QByteArray& timestamp,
                                  const QByteArray& text) {
    return QByteArray(37, '*') + kCrLf + "Nachricht an " + recipient + " (" + timestamp + ")" + kCrLf + text +
           kCrLf;
}

QByteArray TMessageLog::receivedEntry(const QByteArray& sender, const QByteArray& timestamp,
                                      const QByteArray& text) {
    return separatorLine() + kCrLf + messageBlock(sender, timestamp, text) + kCrLf;
}

QByteArray TMessageLog::continuationEntry(const QByteArray& text) {
    return text;
}

QByteArray TMessageLog::messageBlock(const QByteArray& sender, const QByteArray& timestamp,
                                     const QByteArray& text) {
    return "Nachricht von " + sender + " (" + timestamp + ")" + kCrLf + text;
}

QByteArray TMessageLog::separatorLine() {
    return QByteArray(39, '_');
}
