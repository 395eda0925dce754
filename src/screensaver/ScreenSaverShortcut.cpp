/*
 * Binds the screen-saver hot key to the live settings. RegisterScreenSaverHotKey reads the switch
 * and the shortcut code, splits the code into modifiers and a virtual key, and registers them with
 * TGlobalHotKey under a newly added atom. UnregisterScreenSaverHotKey undoes that. The
 * hotKeyPressed signal wired in the constructor leads to WMHotKey, which starts the screen saver.
 * FHotKeyRegistered and FHotKeyAtom are the shared state: the atom is kept only while a
 * registration uses it.
 */
#include "screensaver/ScreenSaverShortcut.h"

#include "platform/GlobalHotKey.h"
#include "platform/ScreenSaver.h"
#include "settings/LiveSettings.h"
#include "settings/ShortcutCode.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcHotKey, "palavero.hotkey", QtInfoMsg)
}

TScreenSaverShortcut::TScreenSaverShortcut(const ILiveSettings& settings, TGlobalHotKey& hotKey,
                                           IScreenSaver& screenSaver, QObject* parent)
    : QObject(parent), FSettings(settings), FHotKey(hotKey), FScreenSaver(screenSaver) {
    // Which hot key was pressed is not examined: there is only this one.
    connect(&FHotKey, &TGlobalHotKey::hotKeyPressed, this, &TScreenSaverShortcut::WMHotKey);
}

void TScreenSaverShortcut::RegisterScreenSaverHotKey() {
    if (!FSettings.screenSaverEnabled()) {
        UnregisterScreenSaverHotKey();
        return;
    }
    const quint16 code = FSettings.screenSaverShortcut();
    const quint8 virtualKey = ShortcutCode::virtualKeyOf(code);
    const quint16 modifiers = ShortcutCode::hotKeyModifiers(code);

    // An existing registration is removed first. If that removal fails, the flag stays true and
    // the method returns, so this object never holds two registrations at once.
    if (FHotKeyRegistered) {
        UnregisterScreenSaverHotKey();
        if (FHotKeyRegistered)
            return; // the old combination stays in force
    }
    // A fresh atom is added for each registration, because a successful removal deletes the
    // previous one.
    FHotKeyAtom = FHotKey.addAtom(kAtomName);
    FHotKeyRegistered = FHotKey.registerHotKey(FHotKeyAtom, modifiers, virtualKey);
    qCDebug(lcHotKey).nospace() << "screen-saver hot key " << (FHotKeyRegistered ? "registered" : "not registered")
                                << ": modifiers " << modifiers << " key 0x" << Qt::hex << virtualKey;
    if (!FHotKeyRegistered)
        FHotKey.deleteAtom(FHotKeyAtom); // no use of the atom is left behind
}

void TScreenSaverShortcut::UnregisterScreenSaverHotKey() {
    if (!FHotKeyRegistered)
        return;
    if (!FHotKey.unregisterHotKey(FHotKeyAtom))
        return;
    FHotKeyRegistered = false;
    FHotKey.deleteAtom(FHotKeyAtom);
    qCDebug(lcHotKey) << "screen-saver hot key removed";
}

void TScreenSaverShortcut::WMHotKey() {
    qCDebug(lcHotKey) << "screen-saver hot key pressed";
    FScreenSaver.activate();
}
