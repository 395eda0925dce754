/*
 * Turns logind and screen-saver D-Bus traffic into the monitor's session and power signals. The
 * constructor calls start, which subscribes to the screen saver on the session bus and checks for
 * logind. If logind is there, start subscribes to the manager's power signals and begins a
 * non-blocking search for the own session: by PID first, then by $XDG_SESSION_ID, ending in
 * finishLookup. A found path lets watchSession add the session's lock and property proxies. Lock
 * news from every source goes through reportLocked, whose FLocked state keeps repeats silent.
 */
#include "platform/linux/LogindSessionMonitor.h"

#include <QDBusAbstractInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <unistd.h>

namespace {
// Messages below info level are off by default, so the qCDebug lines in this file print only when
// the category is enabled.
Q_LOGGING_CATEGORY(lcLogind, "palavero.platform.logind", QtInfoMsg)

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString ManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString ManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString SessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString ActiveProperty = QStringLiteral("Active");
const QString LockedHintProperty = QStringLiteral("LockedHint");
const QString ScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString ScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// True when the bus is connected and someone owns the logind name.
bool logindPresent(const QDBusConnection& bus) {
    if (!bus.isConnected())
        return false;
    QDBusMessage query = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    query << LogindService;
    // A blocking call, so the constructor waits up to kCallTimeoutMs if the bus daemon is slow. An
    // error reply or an empty argument list counts as no logind.
    const QDBusMessage reply = bus.call(query, QDBus::Block, TLogindSessionMonitor::kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

// Values in PropertiesChanged can arrive wrapped in QDBusVariant; unwrapping lets toBool read the
// inner value rather than the wrapper.
QVariant unwrapped(const QVariant& value) {
    if (value.canConvert<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}
} // namespace

// Proxies whose Qt signals mirror the D-Bus signals; connecting to one of them
// subscribes to the D-Bus signal (QDBusAbstractInterface does the matching).
class TLogindManagerProxy : public QDBusAbstractInterface {
    Q_OBJECT
  public:
    TLogindManagerProxy(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(LogindService, ManagerPath, ManagerInterface.toLatin1().constData(), bus,
                                 parent) {
        // The timeout applies to calls made through the proxy; here the proxy is used for its
        // signals.
        setTimeout(TLogindSessionMonitor::kCallTimeoutMs);
    }
  Q_SIGNALS:
    void PrepareForSleep(bool start);
    void PrepareForShutdown(bool start);
};

class TLogindSessionProxy : public QDBusAbstractInterface {
    Q_OBJECT
  public:
    TLogindSessionProxy(const QDBusConnection& bus, const QString& path, QObject* parent)
        : QDBusAbstractInterface(LogindService, path, SessionInterface.toLatin1().constData(), bus, parent) {
        setTimeout(TLogindSessionMonitor::kCallTimeoutMs);
    }
  Q_SIGNALS:
    void Lock();
    void Unlock();
};

class TDBusPropertiesProxy : public QDBusAbstractInterface {
    Q_OBJECT
  public:
    TDBusPropertiesProxy(const QDBusConnection& bus, const QString& path, QObject* parent)
        : QDBusAbstractInterface(LogindService, path, PropertiesInterface.toLatin1().constData(), bus,
                                 parent) {
        setTimeout(TLogindSessionMonitor::kCallTimeoutMs);
    }
  Q_SIGNALS:
    void PropertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                           const QStringList& invalidated);
};

// The desktop's screen saver; ActiveChanged(true) when the screen is locked.
class TScreenSaverProxy : public QDBusAbstractInterface {
    Q_OBJECT
  public:
    TScreenSaverProxy(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(ScreenSaverService, ScreenSaverPath,
                                 ScreenSaverService.toLatin1().constData(), bus, parent) {
        setTimeout(TLogindSessionMonitor::kCallTimeoutMs);
    }
  Q_SIGNALS:
    void ActiveChanged(bool active);
};

TLogindSessionMonitor::TLogindSessionMonitor(QObject* parent)
    : TLogindSessionMonitor(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent) {}

TLogindSessionMonitor::TLogindSessionMonitor(const QDBusConnection& systemBus,
                                             const QDBusConnection& sessionBus, QObject* parent)
    : TSessionMonitor(parent), FBus(systemBus), FSessionBus(sessionBus) {
    // Runs from the constructor, so the screen-saver and manager subscriptions exist before the
    // caller can connect to anything.
    start();
}

TLogindSessionMonitor::~TLogindSessionMonitor() = default;

void TLogindSessionMonitor::start() {
    // Set up before the logind check, so lock reports still arrive on systems without logind.
    if (FSessionBus.isConnected()) {
        FScreenSaver = new TScreenSaverProxy(FSessionBus, this);
        connect(FScreenSaver, &TScreenSaverProxy::ActiveChanged, this, &TLogindSessionMonitor::reportLocked);
    }
    FAvailable = logindPresent(FBus);
    if (!FAvailable) {
        qCDebug(lcLogind) << "no logind on the system bus; no session events";
        // This path emits no lookupFinished signal; callers learn of the end only through
        // isLookupFinished.
        FLookupFinished = true;
        return;
    }
    // Power events do not depend on the own session.
    FManager = new TLogindManagerProxy(FBus, this);
    connect(FManager, &TLogindManagerProxy::PrepareForSleep, this, &TLogindSessionMonitor::onPrepareForSleep);
    connect(FManager, &TLogindManagerProxy::PrepareForShutdown, this,
            &TLogindSessionMonitor::onPrepareForShutdown);
    lookupByPid();
}

void TLogindSessionMonitor::lookupByPid() {
    QDBusMessage call = QDBusMessage::createMethodCall(LogindService, ManagerPath, ManagerInterface,
                                                       QStringLiteral("GetSessionByPID"));
    // GetSessionByPID takes an unsigned 32-bit PID, hence the cast to uint.
    call << static_cast<uint>(::getpid());
    // The watcher is parented to this monitor and is released in onLookupReply.
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) { onLookupReply(w, true); });
}

void TLogindSessionMonitor::lookupById(const QString& id) {
    QDBusMessage call = QDBusMessage::createMethodCall(LogindService, ManagerPath, ManagerInterface,
                                                       QStringLiteral("GetSession"));
    call << id;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) { onLookupReply(w, false); });
}

void TLogindSessionMonitor::onLookupReply(QDBusPendingCallWatcher* watcher, bool byPid) {
    // deleteLater rather than delete, because this runs inside the watcher's own finished signal.
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    // A reply carrying an empty object path counts as a failure, just like an error reply.
    if (!reply.isError() && !reply.value().path().isEmpty()) {
        finishLookup(reply.value().path());
        return;
    }
    qCDebug(lcLogind) << (byPid ? "GetSessionByPID" : "GetSession") << "failed:" << reply.error().message();
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    // Only the PID lookup falls back, so at most two calls are made. For example, GetSessionByPID
    // fails and XDG_SESSION_ID is "3", so GetSession("3") is called. If that fails too,
    // finishLookup(empty) emits lookupFinished(false).
    if (byPid && !id.isEmpty()) {
        lookupById(id);
        return;
    }
    finishLookup(QString());
}

void TLogindSessionMonitor::finishLookup(const QString& path) {
    // The session is watched before the flag is set and the signal is sent, so a slot receiving
    // lookupFinished(true) already sees hasSession() true.
    if (!path.isEmpty())
        watchSession(path);
    FLookupFinished = true;
    Q_EMIT lookupFinished(!path.isEmpty());
}

void TLogindSessionMonitor::watchSession(const QString& path) {
    // The proxies are parented to this monitor. watchSession runs at most once, because start
    // begins only one lookup chain.
    FSession = new TLogindSessionProxy(FBus, path, this);
    connect(FSession, &TLogindSessionProxy::Lock, this, [this] { reportLocked(true); });
    connect(FSession, &TLogindSessionProxy::Unlock, this, [this] { reportLocked(false); });
    FSessionProperties = new TDBusPropertiesProxy(FBus, path, this);
    connect(FSessionProperties, &TDBusPropertiesProxy::PropertiesChanged, this,
            &TLogindSessionMonitor::onSessionPropertiesChanged);
    FSessionPath = path;
    qCDebug(lcLogind) << "watching session" << path;
}

// logind sends true before suspending and false after waking, so one sleep yields suspending
// followed by resumed.
void TLogindSessionMonitor::onPrepareForSleep(bool start) {
    if (start)
        Q_EMIT suspending();
    else
        Q_EMIT resumed();
}

void TLogindSessionMonitor::onPrepareForShutdown(bool start) {
    // A false value (a cancelled shutdown) emits nothing.
    if (start)
        Q_EMIT sessionEnding();
}

void TLogindSessionMonitor::onSessionPropertiesChanged(const QString& interfaceName,
                                                       const QVariantMap& changed,
                                                       const QStringList& invalidated) {
    // The Properties proxy reports changes for every interface on the session object; only the
    // Session interface matters here.
    if (interfaceName != SessionInterface)
        return;
    // A value in changed wins over a listing in invalidated. Example: changed = {Active: false}
    // and invalidated = [LockedHint] emits consoleDisconnected, then starts an asynchronous Get
    // for LockedHint.
    for (const QString& name : {ActiveProperty, LockedHintProperty}) {
        const auto it = changed.constFind(name);
        if (it != changed.constEnd())
            reportProperty(name, unwrapped(it.value()).toBool());
        else if (invalidated.contains(name))
            queryProperty(name);
    }
}

// A change announced without its value: ask for the value.
void TLogindSessionMonitor::queryProperty(const QString& name) {
    // FSessionPath was set in watchSession before the properties proxy could deliver any signal.
    QDBusMessage call = QDBusMessage::createMethodCall(LogindService, FSessionPath, PropertiesInterface,
                                                       QStringLiteral("Get"));
    call << SessionInterface << name;
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A failed Get is dropped, and the last reported state stands.
        if (!reply.isError())
            reportProperty(name, reply.value().variant().toBool());
    });
}

void TLogindSessionMonitor::reportProperty(const QString& name, bool value) {
    // Any name other than Active is taken as LockedHint; only those two names are passed in.
    if (name == ActiveProperty)
        reportActive(value);
    else
        reportLocked(value);
}

void TLogindSessionMonitor::reportActive(bool active) {
    // Unlike locks, every Active report emits, even when the value is unchanged.
    if (active)
        Q_EMIT consoleConnected();
    else
        Q_EMIT consoleDisconnected();
}

// Logind's signals, LockedHint and the screen saver tell of the same lock: report changes only.
void TLogindSessionMonitor::reportLocked(bool locked) {
    // FLocked starts empty, so the first report always emits, even an unlock. Example:
    // ActiveChanged(true), then Lock, then LockedHint true gives a single sessionLocked.
    if (FLocked == locked)
        return;
    FLocked = locked;
    qCDebug(lcLogind) << (locked ? "session locked" : "session unlocked");
    if (locked)
        Q_EMIT sessionLocked();
    else
        Q_EMIT sessionUnlocked();
}

#include "LogindSessionMonitor.moc"
