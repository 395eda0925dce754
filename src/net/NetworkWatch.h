#pragma once

#include "platform/IpAddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class INetworkInfo;
class TNetworkChanges;

// Watches, while started, the computer's IPv4 addresses for one that was not
// there at the last look: an interface with an address comes up or runs again
// (a cable put back, Wi-Fi reconnected, a docking station), an address is added
// or changed, or the first network appears after a start without one. It
// looks soon after the system reports changes of its interfaces, once its
// reports have paused (a link comes up in several steps: one report for the
// burst), and every two seconds where the system reports nothing.
class TNetworkWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kLookIntervalMs = 2000;
    // How long the reports of a change must pause before the look.
    static constexpr int kSettleMs = 200;

    explicit TNetworkWatch(INetworkInfo& net, QObject* parent = nullptr);
    // The system's reports of changes (not owned; null: looking only). Listened
    // to only while the watch runs.
    void setChangeSource(TNetworkChanges* changes);
    // Notes the addresses there are now and watches for new ones.
    void start();
    void stop();
    bool isActive() const { return FActive; }
    // Whether it looks now and then because no reports come.
    bool isPolling() const { return FLook.isActive(); }
    // Whether reports have come whose look is still to be taken.
    bool isSettling() const { return FSettle.isActive(); }
    // For tests: the time between two looks.
    void setLookInterval(int ms) { FLook.setInterval(ms); }

Q_SIGNALS:
    // An address has come that was not there at the last look.
    void appeared();

private:
    void look();
    QList<TIpAddress> addresses() const;

    INetworkInfo& FNet;
    QPointer<TNetworkChanges> FChanges;
    QTimer FLook;
    QTimer FSettle;
    QList<TIpAddress> FKnown;
    bool FActive = false;
};
