/*
 * Watches the local IPv4 addresses and emits appeared when a look finds one that the previous look
 * did not have. start records the current addresses as known. It then listens to the change
 * source, whose reports restart a single-shot settle timer so that a burst ends in one look, or it
 * polls on a repeating timer when there is no source or the source will not start. Each look
 * replaces the known list, so an address that goes and later comes back counts as new again.
 */
#include "net/NetworkWatch.h"

#include "net/NetLog.h"
#include "platform/NetworkChanges.h"
#include "platform/NetworkInfo.h"

#include <algorithm>

TNetworkWatch::TNetworkWatch(INetworkInfo& net, QObject* parent) : QObject(parent), FNet(net) {
    FLook.setInterval(kLookIntervalMs);
    connect(&FLook, &QTimer::timeout, this, &TNetworkWatch::look);
    FSettle.setSingleShot(true);
    FSettle.setInterval(kSettleMs);
    connect(&FSettle, &QTimer::timeout, this, &TNetworkWatch::look);
}

void TNetworkWatch::setChangeSource(TNetworkChanges* changes) {
    // Stopping stops the old source; restarting afterwards starts the new one, or chooses polling
    // when there is none, so the watch keeps running across the swap.
    const bool active = isActive();
    stop();
    if (FChanges)
        disconnect(FChanges, nullptr, this, nullptr);
    FChanges = changes;
    if (FChanges) {
        // Each report restarts the single-shot timer, so the look waits until reports pause:
        // reports at 0, 50 and 120 ms give one look at 320 ms.
        connect(FChanges, &TNetworkChanges::changed, this, [this] {
            if (isActive())
                FSettle.start();
        });
    }
    if (active)
        start();
}

void TNetworkWatch::start() {
    // Addresses present at start never cause appeared.
    FKnown = addresses();
    FActive = true;
    FSettle.stop();
    // Reports where the system gives them; looks now and then where it does not.
    if (FChanges && FChanges->start())
        FLook.stop();
    else
        FLook.start();
}

void TNetworkWatch::stop() {
    FActive = false;
    FLook.stop();
    FSettle.stop();
    if (FChanges)
        FChanges->stop();
}

QList<TIpAddress> TNetworkWatch::addresses() const {
    QList<TIpAddress> list;
    for (const TInterfaceAddress& entry : FNet.localIPv4())
        list << entry.address;
    return list;
}

void TNetworkWatch::look() {
    const QList<TIpAddress> now = addresses();
    // Only additions count; an address that is lost emits nothing.
    const bool came = std::any_of(now.cbegin(), now.cend(),
                                  [this](const TIpAddress& address) { return !FKnown.contains(address); });
    FKnown = now;
    qCDebug(lcPalaveroNet).nospace() << "looked at the network: " << now.size() << " IPv4 addresses"
                                     << (came ? ", a new one among them" : "");
    if (came)
        Q_EMIT appeared();
}
