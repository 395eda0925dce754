#pragma once

#include "net/DatagramHandler.h"
#include "net/NetworkWatch.h"
#include "net/TargetList.h"
#include "net/UdpEndpoint.h"
#include "platform/MessageBoxes.h"
#include "platform/SessionMonitor.h"
#include "platform/SystemInfo.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// This computer's presence: announces and withdraws it by broadcast, keeps the
// target list in step with the presence datagrams of the others, repeats the
// announcement while nobody is known, and follows the session (lock, unlock,
// suspend, resume, end of session).
class TPresence : public QObject {
    Q_OBJECT
public:
    static constexpr int kLonelinessIntervalMs = 10000;
    // A connect is answered by a refresh broadcast, the same whoever asked: the
    // first at once, and the further ones of the next kAnswerWindowMs together
    // by one refresh at its end.
    static constexpr int kAnswerWindowMs = 100;
    // "Sending Logout Message": the status text when the session ends.
    static QString logoutStatusText();
    // Said once when the target list is full and a new computer is not listed.
    static QString listFullStatusText();
    // Said when another user's instance holds the port of this computer.
    static QString otherUserText();

    TPresence(const QByteArray& computerName, const QString& userName, TUdpEndpoint& endpoint,
              TTargetList& targets, IMessageBoxes& boxes, QObject* parent = nullptr);

    // Broadcasts the connect datagram (flag set) or the refresh datagram.
    void AnnouncePresence(bool connect);
    // Broadcasts the disconnect datagram.
    void SendDisconnect();

    // Configures and opens the endpoint on the port and announces this computer,
    // and again whenever the computer gets onto a network anew (see
    // TNetworkWatch). Without a network (none reachable) the endpoint listens,
    // and this computer is announced as soon as a network appears. Where
    // another user's instance holds the port, this one shows otherUserText()
    // and sends only (from a port of its own): it neither announces nor
    // withdraws the computer, and returns false. On any other failure shows
    // "UDP-Verbindung auf Port <port> kann nicht eingerichtet werden." and
    // leaves the endpoint closed.
    bool TimerStartUdpTimer(quint16 port);
    // "Anmelden" in the menus.
    void Anmelden1Click() { AnnouncePresence(true); }
    // Whether this instance only sends, another user's receiving for the computer.
    bool isSendOnly() const { return FSendOnly; }

    // The repeated announcement while the target list is empty; it stops for good
    // at the first tick that finds an entry.
    void startLonelinessTimer();
    QTimer& lonelinessTimer() { return FTimerCheckLoneliness; }
    const TNetworkWatch& networkWatch() const { return FNetworkWatch; }
    TNetworkWatch& networkWatch() { return FNetworkWatch; }
    void TimerCheckLonelinessTimer();

    // Reactions to presence datagrams: the sender is listed by its name and address, or removed.
    void onConnect(const TDatagram& datagram);
    void onRefresh(const TDatagram& datagram);
    void onDisconnect(const TDatagram& datagram);
    // Connects the three reactions to the presence signals of the dispatch.
    void connectToHandler(TDatagramHandler& handler);

    // Follows the session: lock and console disconnect withdraw and close; unlock
    // and console connect check the user, open and announce; suspend withdraws,
    // resume announces; the end of the session withdraws.
    void attachSession(TSessionMonitor& monitor, const ISystemInfo& system);
    // A different logged-on user withdraws this computer and closes the endpoint.
    void CheckUserChange(const QString& currentUser);

    QByteArray computerName() const { return FComputerName; }
    QString userName() const { return FUserName; }

Q_SIGNALS:
    void statusText(const QString& text);

private:
    // Lists the sender; says once when the list is full.
    void listSender(const TDatagram& datagram);
    bool announce(bool connect);
    // Opens the endpoint on the port; where another user's program holds it,
    // on a port of its own for sending only.
    bool openEndpoint();
    // Broadcasts the refresh that answers the connects so far and opens the next window.
    void answerConnects();
    void onLockOrDisconnect();
    void onUnlockOrConnect(const ISystemInfo& system);

    QByteArray FComputerName;
    // Every connect is answered: the presence texts are made once.
    QByteArray FConnectText;
    QByteArray FRefreshText;
    QString FUserName;
    TUdpEndpoint& FEndpoint;
    TTargetList& FTargets;
    IMessageBoxes& FBoxes;
    QTimer FTimerCheckLoneliness;
    TNetworkWatch FNetworkWatch; // runs from the start of the endpoint
    bool FLonelinessDone = false;
    QElapsedTimer FSinceAnswer;
    QTimer FAnswerLater; // the end of the window when a connect waits for its answer
    bool FAnswerOwed = false;
    bool FListFullSaid = false;
    quint16 FPort = 0;       // the program's port, once the endpoint was started
    bool FSendOnly = false;
};
