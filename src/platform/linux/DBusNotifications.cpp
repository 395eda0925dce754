/*
 * Sends desktop notifications to the freedesktop Notifications service on the session bus, through
 * a proxy whose Qt signals subscribe to the service's click and close signals. Whether the service
 * runs comes from an owner-change watcher, plus one asynchronous NameHasOwner look at start. The
 * service's capabilities decide whether bodies are HTML-escaped. notify() keeps at most one Notify
 * call per key on its way: a later message for that key is parked in its TKeyed entry and sent
 * when the answer arrives, replacing the id that answer returned. Close and click reports map
 * service ids back to keys and to this program's notifications.
 */
#include "platform/linux/DBusNotifications.h"

#include <QDBusAbstractInterface>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QVariantMap>

namespace {
Q_LOGGING_CATEGORY(lcNotify, "palavero.platform.notify", QtInfoMsg)

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const char Interface[] = "org.freedesktop.Notifications";
const QString DefaultAction = QStringLiteral("default");
} // namespace

// A proxy whose Qt signals mirror the service's signals; connecting to one of
// them subscribes to the D-Bus signal.
class TNotificationsProxy : public QDBusAbstractInterface {
    Q_OBJECT
public:
    TNotificationsProxy(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(Service, Path, Interface, bus, parent) {
        // Each call to a hanging service fails after kCallTimeoutMs instead of waiting for the
        // bus's default timeout.
        setTimeout(TDBusNotifications::kCallTimeoutMs);
    }
Q_SIGNALS:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
};

TDBusNotifications::TDBusNotifications(QObject* parent) : TDBusNotifications(QDBusConnection::sessionBus(), parent) {}

TDBusNotifications::TDBusNotifications(const QDBusConnection& bus, QObject* parent)
    : TNotifications(parent), FBus(bus) {
    // With no bus, FProxy stays null: notify() returns false and isAvailable() stays false.
    if (!FBus.isConnected())
        return;
    FProxy = new TNotificationsProxy(FBus, this);
    connect(FProxy, &TNotificationsProxy::ActionInvoked, this, &TDBusNotifications::onActionInvoked);
    // The close reason is dropped: expired, dismissed and clicked all end the key alike.
    connect(FProxy, &TNotificationsProxy::NotificationClosed, this, [this](uint id, uint) { onClosed(id); });
    // Whether the service runs is watched, not asked for each message.
    auto* watcher = new QDBusServiceWatcher(Service, FBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means the service left. FOwnerChanged keeps the slower first
                // look from overwriting this newer state. A new service may read markup
                // differently, so escaping is assumed again until its capabilities answer.
                FAvailable = !owner.isEmpty();
                FOwnerChanged = true;
                FBodyMarkup = true;
                if (FAvailable)
                    askCapabilities();
            });
    // The first look does not hold up the start.
    const QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
        << Service;
    auto* first = new QDBusPendingCallWatcher(FBus.asyncCall(hasOwner, kCallTimeoutMs), this);
    connect(first, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> owned = *call;
        if (!FOwnerChanged)
            FAvailable = owned.isValid() && owned.value();
        call->deleteLater();
    });
    // Asked at once, even before availability is known; if no service answers, the call fails and
    // FBodyMarkup stays true.
    askCapabilities();
}

void TDBusNotifications::askCapabilities() {
    auto* call = new QDBusPendingCallWatcher(FProxy->asyncCall(QStringLiteral("GetCapabilities")), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        w->deleteLater();
        // A failed answer keeps the earlier setting.
        if (reply.isValid())
            FBodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

QString TDBusNotifications::bodyFor(const QString& text) const {
    // With markup, "a<b" goes out as "a&lt;b".
    return FBodyMarkup ? text.toHtmlEscaped() : text;
}

TDBusNotifications::~TDBusNotifications() = default;

bool TDBusNotifications::isAvailable() const {
    return FAvailable;
}

bool TDBusNotifications::notify(const QString& summary, const QString& body, const QString& key) {
    // Beyond this, sending always reports true, since the answer comes later; a failure shows only
    // as notShown or closed.
    if (!FProxy)
        return false;
    // A new key is followed only while fewer than kMaxKeys are kept. For example, with 256 keys
    // kept, a 257th new key is sent as keyless and replaces nothing.
    if (!key.isEmpty() && (FKeyed.contains(key) || FKeyed.size() < kMaxKeys)) {
        TKeyed& keyed = FKeyed[key];
        if (keyed.calling) {
            // Only the newest message waits: an earlier waiting one is overwritten.
            keyed.waiting = true;
            keyed.summary = summary;
            keyed.body = body;
            return true;
        }
        send(summary, body, key);
        return true;
    }
    send(summary, body, QString());
    return true;
}

void TDBusNotifications::send(const QString& summary, const QString& body, const QString& key) {
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("palavero")},
                            {QStringLiteral("category"), QStringLiteral("im.received")}};
    // A replaces value of 0 asks for a new notification; a kept id replaces the one shown before.
    uint replaces = 0;
    if (!key.isEmpty()) {
        TKeyed& keyed = FKeyed[key];
        // Set before the call goes out, so that notify() parks whatever arrives meanwhile.
        keyed.calling = true;
        replaces = keyed.id;
    }
    // Sent without waiting for the answer: the message is shown at once.
    auto* call = new QDBusPendingCallWatcher(
        FProxy->asyncCall(QStringLiteral("Notify"), QStringLiteral("Palavero Lite"), replaces,
                          QStringLiteral("palavero"), summary, bodyFor(body),
                          QStringList{DefaultAction, QStringLiteral("Anzeigen")}, hints, int(kExpireMs)),
        this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, summary, body, key](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError()) {
            qCDebug(lcNotify) << "the notification was not shown:" << reply.error().message();
            // A service that is there may still show it (a call that timed
            // out); only one that has gone leaves it to someone else.
            if (!FAvailable || reply.error().type() == QDBusError::ServiceUnknown)
                Q_EMIT notShown(summary, body);
        } else {
            // Some services report a click after the close: the ids are kept (a few per message).
            FShown.insert(reply.value());
        }
        // Looked up again instead of held from send(): the hash may have changed since the call
        // left.
        const auto keyed = FKeyed.find(key);
        if (key.isEmpty() || keyed == FKeyed.end())
            return;
        keyed->calling = false;
        // On failure the earlier id stays, so the next send still replaces that notification.
        if (reply.isValid())
            keyed->id = reply.value();
        if (keyed->waiting) {
            keyed->waiting = false;
            // For a burst of three messages for one key, the first is sent, the third overwrites
            // the parked second, and on the first answer the third goes out replacing the first's
            // id.
            send(keyed->summary, keyed->body, key);
        } else if (!reply.isValid()) {
            // Failed with nothing waiting: the key is forgotten and reported closed, so the next
            // message starts a new notification.
            FKeyed.erase(keyed);
            Q_EMIT closed(key);
        }
    });
}

void TDBusNotifications::onClosed(uint id) {
    for (auto keyed = FKeyed.begin(); keyed != FKeyed.end(); ++keyed) {
        if (keyed->id != id)
            continue;
        const QString key = keyed.key();
        qCDebug(lcNotify) << "notification closed:" << key;
        // Cleared so that a call still on its way, or the next one, asks for a new notification
        // instead of replacing the closed one.
        keyed->id = 0;
        // A call on its way shows a new notification for the key.
        if (!keyed->calling)
            FKeyed.erase(keyed);
        Q_EMIT closed(key);
        return;
    }
}

void TDBusNotifications::onActionInvoked(uint id, const QString& action) {
    // Only ids this program got back count, and only the default action, which is the click on the
    // notification itself.
    if (FShown.contains(id) && action == DefaultAction)
        Q_EMIT clicked();
}

#include "DBusNotifications.moc"
