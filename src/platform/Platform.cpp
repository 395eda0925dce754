/*
 * Builds the operating-system services for the system it is compiled for. On Windows a separate
 * factory does all of it. Elsewhere each member of TPlatform gets its Linux or Qt implementation.
 * A console use stops after the system and network information, network changes, the
 * single-instance socket and the termination signals.
 */
#include "platform/Platform.h"

#if defined(Q_OS_WIN)
#include "platform/windows/WindowsPlatform.h"
#else
#include "platform/linux/DBusNotifications.h"
#include "platform/linux/LinuxFirewall.h"
#include "platform/linux/LinuxNetworkInfo.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/LocalSocketSingleInstance.h"
#include "platform/linux/NetlinkNetworkChanges.h"
#include "platform/linux/LogindSessionMonitor.h"
#include "platform/QtDesktop.h"
#include "platform/linux/LazySound.h"
#include "platform/linux/UnixTerminationSignals.h"
#include "platform/linux/X11GlobalHotKey.h"
#include "platform/linux/ScreenSaverChain.h"
#include "platform/linux/XdgAutostart.h"

#include <QStandardPaths>
#endif

std::unique_ptr<TPlatform> createPlatform(TPlatformUse use) {
#if defined(Q_OS_WIN)
    // The Windows factory receives the same use and decides alone what it fills in.
    return createWindowsPlatform(use);
#else
    auto p = std::make_unique<TPlatform>();
    p->systemInfo = std::make_unique<TLinuxSystemInfo>();
    p->networkInfo = std::make_unique<TLinuxNetworkInfo>();
    p->networkChanges = std::make_unique<TNetlinkNetworkChanges>();
    p->singleInstance = std::make_unique<TLocalSocketSingleInstance>();
    p->terminationSignals = std::make_unique<TUnixTerminationSignals>();
    // From here on the console use gets nothing, so every service below stays null for it and
    // callers must check before use.
    if (use == TPlatformUse::Console)
        return p;
    p->sessionMonitor = std::make_unique<TLogindSessionMonitor>();
    p->firewall = std::make_unique<TLinuxFirewall>();
    // The desktop's text viewer reads UTF-8: the log goes to it as a copy, in
    // the user's own runtime folder.
    p->desktop = std::make_unique<TQtDesktop>(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    p->autostart = std::make_unique<TXdgAutostart>();
    p->sound = std::make_unique<TLazySound>();
    p->notifications = std::make_unique<TDBusNotifications>();
    p->globalHotKey = std::make_unique<TX11GlobalHotKey>();
    p->screenSaver = TScreenSaverChain::forSession(QDBusConnection::sessionBus());
    return p;
#endif
}
