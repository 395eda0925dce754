/*
 * Tells of message arrivals through the desktop notification service, or the tray balloon when
 * that service is missing or fails. FOpen counts the messages behind each sender's open
 * notification, so a new arrival replaces it with a running total. The closed signal resets that
 * count.
 */
#include "messages/ArrivalNotices.h"

#include "platform/Notifications.h"

#include <utility>

TArrivalNotices::TArrivalNotices(TNotifications* notifications,
                                 std::function<bool(const QString& title)> trayBalloon, QObject* parent)
    : QObject(parent), FNotifications(notifications), FTrayBalloon(std::move(trayBalloon)) {
    // Without a service there is nothing to watch; notice then always uses the balloon.
    if (!FNotifications)
        return;
    connect(FNotifications, &TNotifications::closed, this, [this](const QString& sender) { FOpen.remove(sender); });
    // The service went away before it showed one: the tray tells of it instead.
    connect(FNotifications, &TNotifications::notShown, this, [this](const QString& title, const QString&) {
        if (FTrayBalloon)
            FTrayBalloon(title);
    });
}

QString TArrivalNotices::title(const QString& sender, int count, bool locked) {
    // For example, count 3 from PC-B gives "3 neue Nachrichten von PC-B"; count 1 gives a
    // single-message title that depends on the lock state.
    if (count > 1)
        return QStringLiteral("%1 neue Nachrichten von %2").arg(count).arg(sender);
    return (locked ? QStringLiteral("Neue Nachricht von ") : QStringLiteral("Palavero von ")) + sender;
}

void TArrivalNotices::notice(const QString& sender, const QString& firstLine, int count) {
    if (FNotifications && FNotifications->isAvailable()) {
        // The count adds up across notices until the closed signal removes the sender. Two single
        // arrivals therefore read "2 neue Nachrichten".
        int& open = FOpen[sender];
        open += count;
        if (FNotifications->notify(title(sender, open, FLocked), FLocked ? QString() : firstLine, sender))
            return;
        // The failed notification is not open, so its count must not carry over into the next one.
        FOpen.remove(sender);
    }
    // The balloon reports only this call's count, not the running total.
    if (FTrayBalloon)
        FTrayBalloon(title(sender, count, FLocked));
}
