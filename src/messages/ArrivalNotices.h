#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TNotifications;

// How an arrival is told outside the window. Through the desktop's
// notifications, one per sender: while the sender's notification is open,
// further messages replace it with their number and the newest first line
// ("3 neue Nachrichten von PC-B"). While the session is locked only who sent
// shows ("Neue Nachricht von PC-B"); the text waits in the window. Without a
// notification service, the tray's balloon with the same title.
class TArrivalNotices : public QObject {
    Q_OBJECT
public:
    // trayBalloon shows a title in the tray's balloon; false when there is no tray icon.
    TArrivalNotices(TNotifications* notifications, std::function<bool(const QString& title)> trayBalloon,
                    QObject* parent = nullptr);

    // The session was locked (or the screen saver runs), or unlocked.
    void setLocked(bool locked) { FLocked = locked; }
    bool isLocked() const { return FLocked; }
    // `count` messages from `sender` (as the header shows it), the newest with this first line.
    void notice(const QString& sender, const QString& firstLine, int count = 1);

    // The title for `count` messages from sender, the open one included.
    static QString title(const QString& sender, int count, bool locked);

private:
    QPointer<TNotifications> FNotifications;
    std::function<bool(const QString&)> FTrayBalloon;
    QHash<QString, int> FOpen; // the messages each sender's open notification tells of
    bool FLocked = false;
};
