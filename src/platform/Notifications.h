#pragma once

#include <QObject>
#include <QString>

// The desktop's notifications (on Linux the org.freedesktop.Notifications
// service of the session bus). Arrivals go through them whatever the tray.
class TNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TNotifications() override = default;

    // Whether a notification service runs now (it may come and go); known
    // without asking, so that each message costs no round trip.
    virtual bool isAvailable() const = 0;
    // Shows a notification without waiting for it; false when it cannot be
    // sent. A notification sent with the same key that is still open is
    // replaced, not joined by another one (an empty key replaces nothing).
    virtual bool notify(const QString& summary, const QString& body, const QString& key = {}) = 0;

Q_SIGNALS:
    // A notification no service showed: the service went away before it.
    void notShown(const QString& summary, const QString& body);
    // The notification with this key was closed (it expired, or the user
    // dismissed or clicked it): the next one with the key is a new one.
    void closed(const QString& key);
    // The user clicked one of this program's notifications.
    void clicked();
};
