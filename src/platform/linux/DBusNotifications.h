#pragma once

#include "platform/Notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

class TNotificationsProxy;

// Notifications through org.freedesktop.Notifications: the program's name,
// its icon and desktop entry ("palavero"), a default action that reports a
// click, and the shown time of the tray balloon (5 s). Text is text: a
// service that reads the body as markup ("body-markup") gets it escaped, so a
// peer's "<a href=…>" or "<img src=…>" shows as written; the summary is plain
// text by the protocol and goes as it is. One call per key is on its way at a
// time: what comes meanwhile waits (the newest only) and then replaces the
// notification the call showed, so a burst neither piles up calls that time
// out nor stacks notifications.
class TDBusNotifications : public TNotifications {
    Q_OBJECT
public:
    static constexpr int kCallTimeoutMs = 2000;
    static constexpr int kExpireMs = 5000;

    explicit TDBusNotifications(QObject* parent = nullptr);
    // For tests: another bus.
    explicit TDBusNotifications(const QDBusConnection& bus, QObject* parent = nullptr);
    ~TDBusNotifications() override;

    bool isAvailable() const override;
    bool notify(const QString& summary, const QString& body, const QString& key = {}) override;
    // For tests: the keys with a notification open or on its way.
    qsizetype keysKept() const { return FKeyed.size(); }
    // The body as the service is sent it: escaped where it reads markup.
    QString bodyFor(const QString& text) const;

    // The most keys followed at once; past that, notifications replace nothing.
    static constexpr qsizetype kMaxKeys = 256;

private:
    struct TKeyed {
        uint id = 0;          // the open notification; 0 while none is known
        bool calling = false; // a Notify call is on its way
        bool waiting = false; // summary and body wait for it
        QString summary;
        QString body;
    };
    void send(const QString& summary, const QString& body, const QString& key);
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id);
    void askCapabilities();

    QDBusConnection FBus;
    TNotificationsProxy* FProxy = nullptr;
    QSet<uint> FShown; // ids of this program's notifications
    QHash<QString, TKeyed> FKeyed;
    bool FAvailable = false;    // the service has an owner on the bus
    bool FOwnerChanged = false; // a change was heard before the first look was answered
    // Until the service has said otherwise, its body is taken to be markup.
    bool FBodyMarkup = true;
};
