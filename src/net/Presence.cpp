/*
 * Keeps this computer present on the network: it broadcasts connect, refresh and disconnect
 * datagrams through the endpoint, lists or removes senders in the target list, and follows session
 * events. TimerStartUdpTimer opens the endpoint and falls back to sending only when another user's
 * instance holds the port; in that mode every presence broadcast is suppressed. Connects are
 * answered by one refresh per kAnswerWindowMs window, and the network watch re-announces the
 * computer when a new address appears.
 */
#include "net/Presence.h"

#include "net/Datagram.h"
#include "net/NetLog.h"

TPresence::TPresence(const QByteArray& computerName, const QString& userName, TUdpEndpoint& endpoint,
                     TTargetList& targets, IMessageBoxes& boxes, QObject* parent)
    : QObject(parent), FComputerName(computerName),
      FConnectText(Datagram::build(computerName, Datagram::kConnect)),
      FRefreshText(Datagram::build(computerName, Datagram::kRefresh)), FUserName(userName),
      FEndpoint(endpoint), FTargets(targets), FBoxes(boxes), FNetworkWatch(endpoint.networkInfo()) {
    FTimerCheckLoneliness.setInterval(kLonelinessIntervalMs);
    connect(&FTimerCheckLoneliness, &QTimer::timeout, this, &TPresence::TimerCheckLonelinessTimer);
    // Back on a network (a cable put back, a new address): the others learn at
    // once that this computer is there again. Not while the session has the
    // endpoint closed: a send would open it.
    connect(&FNetworkWatch, &TNetworkWatch::appeared, this, [this] {
        if (FEndpoint.isOpen())
            AnnouncePresence(true);
    });
    FAnswerLater.setSingleShot(true);
    FAnswerLater.setTimerType(Qt::PreciseTimer);
    // answerConnects stops this timer, so it fires only when an answer is still owed at the end of
    // the window.
    connect(&FAnswerLater, &QTimer::timeout, this, [this] {
        if (FAnswerOwed)
            answerConnects();
    });
}

bool TPresence::announce(bool connect) {
    // "*" addresses everyone; the result tells TimerStartUdpTimer whether the first announcement
    // went out.
    return FEndpoint.SendDatagram("*", connect ? FConnectText : FRefreshText);
}

void TPresence::AnnouncePresence(bool connect) {
    if (!FSendOnly)
        announce(connect);
}

void TPresence::SendDisconnect() {
    // Sending only, this program must not take the computer off the others'
    // lists: the instance of the user who holds the port is still there.
    if (!FSendOnly)
        FEndpoint.SendDatagram("*", Datagram::build(FComputerName, Datagram::kDisconnect));
}

QString TPresence::otherUserText() {
    return QStringLiteral("Palavero läuft auf diesem Computer bereits für einen anderen Benutzer; Nachrichten an "
                          "diesen Computer erreichen nur ihn.");
}

bool TPresence::openEndpoint() {
    FSendOnly = false;
    // Before the first start FPort is 0 and the endpoint keeps its own port. After that the
    // program's port is reused, for example when an unlock reopens the endpoint.
    FEndpoint.configure(FPort ? FPort : FEndpoint.port());
    if (FEndpoint.open())
        return true;
    // Only the other-user failure leads to the fallback; any other failure returns false.
    if (FEndpoint.openFailure() != TBindFailure::OtherUser)
        return false;
    // Another user's instance receives for this computer: this one sends, from a port of its own.
    FEndpoint.configure(0);
    // Send-only is set only when this second open succeeds.
    FSendOnly = FEndpoint.open();
    return FSendOnly;
}

bool TPresence::TimerStartUdpTimer(quint16 port) {
    if (FEndpoint.isOpen())
        FEndpoint.close();
    FPort = port;
    const bool opened = openEndpoint();
    // The endpoint stays open for sending, but the watch is stopped because announcements are
    // suppressed anyway; the result is false.
    if (opened && FSendOnly) {
        FNetworkWatch.stop();
        FBoxes.show(otherUserText());
        return false;
    }
    // Started without a network, the endpoint listens already and this
    // computer is announced when one appears.
    if (opened && (announce(true) || FEndpoint.lastSendUnreachable())) {
        FNetworkWatch.start();
        return true;
    }
    FNetworkWatch.stop();
    FEndpoint.close();
    FBoxes.show(QStringLiteral("UDP-Verbindung auf Port %1 kann nicht eingerichtet werden.").arg(port));
    return false;
}

void TPresence::startLonelinessTimer() {
    if (!FLonelinessDone)
        FTimerCheckLoneliness.start();
}

void TPresence::TimerCheckLonelinessTimer() {
    if (FLonelinessDone)
        return;
    // The first tick that finds an entry ends the repetition for good; after it,
    // startLonelinessTimer does nothing.
    if (FTargets.count() > 0) {
        FTimerCheckLoneliness.stop();
        FLonelinessDone = true;
        return;
    }
    AnnouncePresence(true);
}

void TPresence::listSender(const TDatagram& datagram) {
    // Once the add fails, a list that is not full means the name is its own or already listed; the
    // full-list message is given only once.
    if (FTargets.AddRemoteComputer(datagram.senderName, datagram.source) || !FTargets.isFull() || FListFullSaid)
        return;
    // With a full list, a sender that is already listed is not a computer left out, so nothing is
    // said.
    if (FTargets.find(datagram.senderName, Qt::CaseSensitive))
        return;
    FListFullSaid = true;
    qCWarning(lcPalaveroNet).noquote() << listFullStatusText();
    Q_EMIT statusText(listFullStatusText());
}

void TPresence::onConnect(const TDatagram& datagram) {
    listSender(datagram);
    // A flood of connects is answered ten times a second, not once for each,
    // also while the datagrams keep the event loop from running the timer.
    const qint64 since = FSinceAnswer.isValid() ? FSinceAnswer.elapsed() : kAnswerWindowMs;
    if (since >= kAnswerWindowMs) {
        answerConnects();
        return;
    }
    FAnswerOwed = true;
    if (!FAnswerLater.isActive())
        FAnswerLater.start(int(kAnswerWindowMs - since));
}

void TPresence::answerConnects() {
    // This method also runs when the window has passed while the timer is still pending, so it
    // stops the timer to avoid a second refresh.
    FAnswerOwed = false;
    FAnswerLater.stop();
    FSinceAnswer.start();
    // The answer is a refresh, which onRefresh only lists and does not answer, so answers never
    // set off further answers.
    AnnouncePresence(false);
}

void TPresence::onRefresh(const TDatagram& datagram) {
    listSender(datagram);
}

void TPresence::onDisconnect(const TDatagram& datagram) {
    FTargets.RemoveRemoteComputer(datagram.senderName);
}

void TPresence::connectToHandler(TDatagramHandler& handler) {
    connect(&handler, &TDatagramHandler::connectReceived, this, &TPresence::onConnect);
    connect(&handler, &TDatagramHandler::refreshReceived, this, &TPresence::onRefresh);
    connect(&handler, &TDatagramHandler::disconnectReceived, this, &TPresence::onDisconnect);
}

void TPresence::onLockOrDisconnect() {
    if (!FEndpoint.isOpen())
        return;
    // The disconnect goes out before the close, because a send would open the endpoint again.
    SendDisconnect();
    FEndpoint.close();
}

void TPresence::onUnlockOrConnect(const ISystemInfo& system) {
    CheckUserChange(system.userName());
    if (!FEndpoint.isOpen())
        openEndpoint();
    AnnouncePresence(true);
}

void TPresence::attachSession(TSessionMonitor& monitor, const ISystemInfo& system) {
    connect(&monitor, &TSessionMonitor::sessionLocked, this, &TPresence::onLockOrDisconnect);
    connect(&monitor, &TSessionMonitor::consoleDisconnected, this, &TPresence::onLockOrDisconnect);
    // system is captured by reference and must outlive these connections.
    connect(&monitor, &TSessionMonitor::sessionUnlocked, this, [this, &system] { onUnlockOrConnect(system); });
    connect(&monitor, &TSessionMonitor::consoleConnected, this, [this, &system] { onUnlockOrConnect(system); });
    connect(&monitor, &TSessionMonitor::suspending, this, &TPresence::SendDisconnect);
    connect(&monitor, &TSessionMonitor::resumed, this, [this] { AnnouncePresence(true); });
    connect(&monitor, &TSessionMonitor::sessionEnding, this, [this] {
        Q_EMIT statusText(logoutStatusText());
        SendDisconnect();
    });
}

void TPresence::CheckUserChange(const QString& currentUser) {
    if (currentUser == FUserName)
        return;
    // Only an open endpoint sends, so that the send does not open it. The endpoint is closed
    // either way, and the next unlock reopens it under the new user.
    if (FEndpoint.isOpen())
        SendDisconnect();
    FEndpoint.close();
    FUserName = currentUser;
}

QString TPresence::listFullStatusText() {
    // %L1 groups the digits by the default locale, for example 100.000 under German.
    return QStringLiteral("Liste voll: %L1 Computer").arg(TTargetList::kMaxComputers);
}

QString TPresence::logoutStatusText() {
    return QStringLiteral("Sending Logout Message");
}
