/*
 * Tests TScreenSaverShortcut against fake hot-key and screen-saver services. Each case builds a
 * Fixture whose plain settings values feed the shortcut and calls RegisterScreenSaverHotKey, as OK
 * would. It then checks what the fake recorded (registrations, call counts, atoms in use) and
 * simulates presses to count screen-saver activations. The cases cover a combination replacing an
 * earlier one, the option ticked off, an unregister that fails, a combination held elsewhere and
 * the release at exit. The last case drives the real options dialog, so that a typed combination
 * and the same code reloaded from the settings file register alike.
 */
#include "common/TestMain.h"

#include "common/Fakes.h"
#include "screensaver/ScreenSaverShortcut.h"
#include "settings/FormOptions.h"
#include "settings/HotKeyEdit.h"
#include "settings/LiveSettings.h"

#include <QCheckBox>
#include <QTemporaryDir>

namespace {

using TRegistration = TFakeGlobalHotKey::Registration;

// 49235 is 0xC053: the Ctrl bit 0x4000 and the Alt bit 0x8000 over virtual key 0x53. The first
// data row expects it to be registered as modifiers 0x0003 with key 0x53.
constexpr quint16 kCtrlAltS = 49235;
// 16506 is 0x407A: the Ctrl bit over virtual key 0x7A, registered as modifiers 0x0002 with key
// 0x7A.
constexpr quint16 kCtrlF11 = 16506;
// These flags are what a registration and a simulated press carry, unlike the bits packed into a
// shortcut code; tests combine them with | to press a combination.
constexpr quint16 kModAlt = TGlobalHotKey::kModAlt;
constexpr quint16 kModControl = TGlobalHotKey::kModControl;
constexpr quint16 kModShift = TGlobalHotKey::kModShift;

// The shortcut on plain settings values and fake services.
struct Fixture {
    TSettingsValues settings;
    TFakeGlobalHotKey hotKey;
    TFakeScreenSaver screenSaver;
    // Declared after the three members it refers to, because members are built in declaration
    // order, so the references it takes already point to constructed objects.
    TScreenSaverShortcut shortcut{settings, hotKey, screenSaver};

    // Defaults to the option ticked with Ctrl+Alt+S; the data rows pass false or another code to
    // reach the off and keyless cases.
    Fixture(bool enabled = true, quint16 code = kCtrlAltS) {
        settings.screenSaver = enabled;
        settings.shortcut = code;
    }
    // The user presses a combination somewhere on the desktop.
    int pressStartsScreenSaver(quint16 modifiers, quint8 virtualKey) {
        // Returns the change rather than the total, so several presses in one test are each judged
        // on their own: 1 means this press started the screen saver, 0 that nothing registered
        // matched it.
        const int before = screenSaver.activations;
        hotKey.press(modifiers, virtualKey);
        return screenSaver.activations - before;
    }
    // Tests expect the atom to be in use exactly while a combination is registered, and to be
    // given back after a removal or a failed registration.
    bool atomInUse() const { return hotKey.atoms.contains(shortcut.hotKeyAtom()); }
};

} // namespace

class TestScreenSaverShortcut : public QObject {
    Q_OBJECT
private slots:
    void registersTheSettings_data();
    void registersTheSettings();
    void optionTickedOff();
    void changeThenOk();
    void changeThenCancelThenOk();
    void failingUnregisterKeepsTheOldCombination();
    void combinationHeldByAnotherProgram();
    void unregisterAtExit();
    void anyHotKeyStartsTheScreenSaver();
    void extendedKeyTypedAndLoadedAlike();
};

// Each row holds the stored code and the modifier and key pair the fake should receive. For
// example, 0xE05A carries the Shift, Ctrl and Alt bits over 0x5A and must arrive as modifiers
// 0x0007 with key 0x5A.
void TestScreenSaverShortcut::registersTheSettings_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("virtualKey");
    QTest::newRow("Ctrl+Alt+S") << true << int(kCtrlAltS) << true << 0x0003 << 0x53;
    QTest::newRow("Ctrl+F11") << true << int(kCtrlF11) << true << 0x0002 << 0x7A;
    QTest::newRow("Ctrl+Shift+Alt+Z") << true << 0xE05A << true << 0x0007 << 0x5A;
    QTest::newRow("Ctrl+Insert") << true << 0x402D << true << 0x0002 << 0x2D;
    QTest::newRow("Ctrl+Ü") << true << 0x40BA << true << 0x0002 << 0xBA;
    QTest::newRow("volume mute alone") << true << 0x00AD << true << 0x0000 << 0xAD;
    QTest::newRow("option off") << false << int(kCtrlAltS) << false << 0 << 0;
    // The option is on but the code is 0, so registration is attempted once and fails; the
    // option-off row above never reaches the fake.
    QTest::newRow("option on without a key") << true << 0 << false << 0 << 0;
}

void TestScreenSaverShortcut::registersTheSettings() {
    QFETCH(bool, enabled);
    QFETCH(int, code);
    QFETCH(bool, registered);
    QFETCH(int, modifiers);
    QFETCH(int, virtualKey);
    Fixture f(enabled, quint16(code));
    f.shortcut.RegisterScreenSaverHotKey();

    QCOMPARE(f.shortcut.isRegistered(), registered);
    if (!registered) {
        QVERIFY(f.hotKey.registered.isEmpty());
        // Separates the two unregistered rows: switched off means no call at all, while a code of
        // 0 makes one call that fails.
        QCOMPARE(f.hotKey.registerCalls, enabled ? 1 : 0);
        QVERIFY(!f.atomInUse()); // a failed registration leaves no use of the atom behind
        return;
    }
    QVERIFY(f.shortcut.hotKeyAtom() != 0);
    QVERIFY(f.atomInUse());
    QCOMPARE(f.hotKey.registered,
             QList<TRegistration>({{f.shortcut.hotKeyAtom(), quint16(modifiers), quint8(virtualKey)}}));
    // Pressing the registered pair proves that the fake routes the event back to the shortcut,
    // which starts the screen saver exactly once.
    QCOMPARE(f.pressStartsScreenSaver(quint16(modifiers), quint8(virtualKey)), 1);
}

// Unticking and calling again removes the combination and frees its atom; a third call finds
// nothing held and makes no second unregister call.
void TestScreenSaverShortcut::optionTickedOff() {
    Fixture f;
    f.shortcut.RegisterScreenSaverHotKey();
    const quint16 atom = f.shortcut.hotKeyAtom();
    f.settings.screenSaver = false;
    f.shortcut.RegisterScreenSaverHotKey();
    QVERIFY(!f.shortcut.isRegistered());
    QVERIFY(f.hotKey.registered.isEmpty());
    QVERIFY(!f.hotKey.atoms.contains(atom));
    QCOMPARE(f.pressStartsScreenSaver(kModControl | kModAlt, 0x53), 0);
    // Off again: nothing left to remove.
    f.shortcut.RegisterScreenSaverHotKey();
    QCOMPARE(f.hotKey.unregisterCalls, 1);
}

// A new code and a second call swap the registration: one entry remains, and only the new
// combination starts the screen saver.
void TestScreenSaverShortcut::changeThenOk() {
    Fixture f;
    f.shortcut.RegisterScreenSaverHotKey();
    f.settings.shortcut = kCtrlF11;
    f.shortcut.RegisterScreenSaverHotKey();
    QVERIFY(f.shortcut.isRegistered());
    QCOMPARE(f.hotKey.registered, QList<TRegistration>({{f.shortcut.hotKeyAtom(), kModControl, 0x7A}}));
    QCOMPARE(f.pressStartsScreenSaver(kModControl | kModAlt, 0x53), 0);
    QCOMPARE(f.pressStartsScreenSaver(kModControl, 0x7A), 1);
    QVERIFY(f.atomInUse());
}

void TestScreenSaverShortcut::changeThenCancelThenOk() {
    // Cancel keeps the changed controls but registers nothing anew.
    Fixture f;
    f.shortcut.RegisterScreenSaverHotKey();
    // 0x2000 | 0x70 is the Shift bit over F1. Until the shortcut is registered again, Ctrl+Alt+S
    // stays in force and Shift+F1 does nothing.
    f.settings.shortcut = quint16(0x2000 | 0x70); // Shift+F1, then Cancel
    QCOMPARE(f.pressStartsScreenSaver(kModControl | kModAlt, 0x53), 1);
    QCOMPARE(f.pressStartsScreenSaver(kModShift, 0x70), 0);
    // A later OK without further changes registers what the controls hold.
    f.shortcut.RegisterScreenSaverHotKey();
    QCOMPARE(f.pressStartsScreenSaver(kModControl | kModAlt, 0x53), 0);
    QCOMPARE(f.pressStartsScreenSaver(kModShift, 0x70), 1);
}

// While unregistering fails, the shortcut keeps its old atom and combination and does not try the
// new one, so at most one combination is ever held.
void TestScreenSaverShortcut::failingUnregisterKeepsTheOldCombination() {
    Fixture f;
    f.shortcut.RegisterScreenSaverHotKey();
    const quint16 atom = f.shortcut.hotKeyAtom();
    f.hotKey.failUnregister = true;

    f.settings.shortcut = kCtrlF11;
    f.shortcut.RegisterScreenSaverHotKey();
    QVERIFY(f.shortcut.isRegistered());
    QCOMPARE(f.shortcut.hotKeyAtom(), atom);
    QCOMPARE(f.hotKey.registerCalls, 1); // the new combination was not tried
    QCOMPARE(f.pressStartsScreenSaver(kModControl | kModAlt, 0x53), 1);
    QCOMPARE(f.pressStartsScreenSaver(kModControl, 0x7A), 0);

    // Ticked off: the removal fails again and both fields keep their values.
    f.settings.screenSaver = false;
    // Unticking also needs the removal, which fails again, so the registration and the atom stay.
    f.shortcut.RegisterScreenSaverHotKey();
    QVERIFY(f.shortcut.isRegistered());
    QVERIFY(f.hotKey.atoms.contains(atom));

    // Once the removal works, the next OK goes through.
    f.hotKey.failUnregister = false;
    f.settings.screenSaver = true;
    // With removal working again, a single call removes Ctrl+Alt+S and registers the Ctrl+F11 the
    // settings now hold.
    f.shortcut.RegisterScreenSaverHotKey();
    QCOMPARE(f.hotKey.registered, QList<TRegistration>({{f.shortcut.hotKeyAtom(), kModControl, 0x7A}}));
}

void TestScreenSaverShortcut::combinationHeldByAnotherProgram() {
    Fixture f;
    // The fake refuses to register any combination in this list, as if another program had claimed
    // it.
    f.hotKey.taken = {{quint16(kModControl | kModAlt), quint8(0x53)}};
    f.shortcut.RegisterScreenSaverHotKey();
    QVERIFY(!f.shortcut.isRegistered());
    QVERIFY(f.hotKey.registered.isEmpty());
    QVERIFY(!f.atomInUse());
    QCOMPARE(f.pressStartsScreenSaver(kModControl | kModAlt, 0x53), 0);

    // Nothing to remove on the next OK, which registers a free combination.
    f.settings.shortcut = kCtrlF11;
    f.shortcut.RegisterScreenSaverHotKey();
    // The failed registration left no atom behind, so the next call has nothing to unregister
    // before it tries Ctrl+F11.
    QCOMPARE(f.hotKey.unregisterCalls, 0);
    QVERIFY(f.shortcut.isRegistered());
    QCOMPARE(f.pressStartsScreenSaver(kModControl, 0x7A), 1);

    // The taken combination again: the old one is removed first, the new one fails.
    f.settings.shortcut = kCtrlAltS;
    // Ctrl+F11 is removed before Ctrl+Alt+S is tried, so when that fails no combination is left
    // registered.
    f.shortcut.RegisterScreenSaverHotKey();
    QVERIFY(!f.shortcut.isRegistered());
    QVERIFY(f.hotKey.registered.isEmpty());
    QCOMPARE(f.pressStartsScreenSaver(kModControl, 0x7A), 0);
}

void TestScreenSaverShortcut::unregisterAtExit() {
    Fixture f;
    f.shortcut.RegisterScreenSaverHotKey();
    f.shortcut.UnregisterScreenSaverHotKey();
    QVERIFY(!f.shortcut.isRegistered());
    QVERIFY(f.hotKey.registered.isEmpty());
    QVERIFY(!f.atomInUse());
    f.shortcut.UnregisterScreenSaverHotKey(); // nothing registered: nothing to do
    QCOMPARE(f.hotKey.unregisterCalls, 1);
}

void TestScreenSaverShortcut::anyHotKeyStartsTheScreenSaver() {
    // The identifier of the hot key is not examined.
    Fixture f;
    // The signal is emitted with an identifier that was never registered, and it still starts the
    // screen saver.
    Q_EMIT f.hotKey.hotKeyPressed(0x1234);
    QCOMPARE(f.screenSaver.activations, 1);
}

void TestScreenSaverShortcut::extendedKeyTypedAndLoadedAlike() {
    // Ctrl+Insert typed into the dialog and confirmed, and the same stored code
    // loaded at the next start, are both registered as Ctrl+Insert.
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("Palavero.conf"));
    TFakeAutostart autostart;
    TFakeMessageBoxes boxes;
    // Each call builds its own fakes so that the two dialogs' registrations cannot mix; value(0)
    // yields a default registration when nothing was registered, and the comparison then fails
    // without an out-of-range access.
    const auto registrationOf = [&](TFormOptions& options) {
        TFakeGlobalHotKey hotKey;
        TFakeScreenSaver screenSaver;
        TScreenSaverShortcut shortcut(options, hotKey, screenSaver);
        shortcut.RegisterScreenSaverHotKey();
        return hotKey.registered.value(0);
    };

    TFormOptions typed(autostart, boxes, QStringLiteral("/opt/palavero/palavero"), nullptr, settingsFile);
    // Without the tick the shortcut registers nothing, and both registrations would come out empty
    // and equal.
    typed.CheckBoxScreensaver->setChecked(true);
    QTest::keyClick(typed.HotKeyScreensaver, Qt::Key_Insert, Qt::ControlModifier);
    const TRegistration first = registrationOf(typed);
    QCOMPARE(first.modifiers, kModControl);
    QCOMPARE(first.virtualKey, quint8(0x2D));
    // OK writes the settings file, which the second dialog then loads.
    typed.BitBtnOkClick();

    TFormOptions loaded(autostart, boxes, QStringLiteral("/opt/palavero/palavero"), nullptr, settingsFile);
    loaded.LoadSettings();
    const TRegistration second = registrationOf(loaded);
    QCOMPARE(second.modifiers, first.modifiers);
    QCOMPARE(second.virtualKey, first.virtualKey);
    // No message box may appear on either path.
    QVERIFY(boxes.boxes.isEmpty());
}

PALAVERO_TEST_MAIN(TestScreenSaverShortcut)
#include "tst_screensaver.moc"
