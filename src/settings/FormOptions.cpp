/*
 * Builds and runs the settings dialog. createControls lays out the check boxes, the sound-file row
 * and the hot-key field. LoadSettings fills them from the TSettingsStore and from the autostart
 * entry. OK checks the sound file's size, saves through the store, updates the autostart entry and
 * closes. The store writes from the dialog itself, as live settings, through the getters at the
 * end. FSettingsSaved links the save to the autostart step, whose failure text depends on it.
 */
#include "settings/FormOptions.h"

#include "core/AppTitle.h"
#include "platform/Autostart.h"
#include "platform/MessageBoxes.h"
#include "platform/Sound.h"
#include "platform/UiFont.h"
#include "settings/AutostartRule.h"
#include "settings/HotKeyEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The design-time contents that the load at start replaces.
const QString kDesignSoundFile = QStringLiteral("C:\\windows\\Media\\chimes.wav");
constexpr quint16 kDesignShortcut = 16506; // Ctrl+F11

// Opens a modal dialog in the folder of the current file, or in the home folder. Cancelling gives
// an empty string, which the caller treats as keeping the old text.
QString chooseWithDialog(QWidget* parent, const QString& current) {
    QFileDialog dialog(parent);
    dialog.setDirectory(TFormOptions::soundFileFolder(current));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Sound file (*.wav)"));
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    if (!current.isEmpty())
        dialog.selectFile(current);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

// Returns the folder only for an absolute path whose folder exists. An empty text, a relative path
// such as "sounds/a.wav" or a vanished folder all give the home folder.
QString TFormOptions::soundFileFolder(const QString& current) {
    if (!current.isEmpty()) {
        const QFileInfo file(current);
        if (file.isAbsolute() && file.absoluteDir().exists())
            return file.absolutePath();
    }
    return QDir::homePath();
}

// FTitle is derived from the executable path, and the autostart entry is read and written under
// it. The default chooser is the file dialog above.
TFormOptions::TFormOptions(IAutostart& autostart, IMessageBoxes& boxes, const QString& executablePath,
                           QWidget* parent, const QString& settingsFilePath)
    : QDialog(parent), FAutostart(autostart), FBoxes(boxes), FExecutablePath(executablePath),
      FTitle(AppTitle::fromExecutable(executablePath)), FStore(settingsFilePath),
      FChooseSoundFile(chooseWithDialog) {
    setObjectName(QStringLiteral("FormOptions"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    createControls();
    // setFont on the dialog reaches the already created child controls that set no font of their
    // own.
    QFont dialogFont = UiFont::font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    setFixedSize(321, 255);
}

void TFormOptions::createControls() {
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    GroupBoxOptions = new QFrame(this);
    named(GroupBoxOptions, "GroupBoxOptions");
    GroupBoxOptions->setFrameShape(QFrame::StyledPanel);
    GroupBoxOptions->setFrameShadow(QFrame::Sunken);

    // The autostart box takes its text from the autostart interface, unlike the fixed labels
    // around it.
    CheckBoxRun = new QCheckBox(FAutostart.optionText(), GroupBoxOptions);
    named(CheckBoxRun, "CheckBoxRun");
    CheckBoxBeep = new QCheckBox(QStringLiteral("Ton bei Nachrichteneingang ausgeben"), GroupBoxOptions);
    named(CheckBoxBeep, "CheckBoxBeep");
    CheckBoxSound = new QCheckBox(QStringLiteral("Sound bei Nachrichteneingang abspielen"), GroupBoxOptions);
    named(CheckBoxSound, "CheckBoxSound");
    // These design-time texts last only until LoadSettings replaces them. A failed load keeps
    // them, because the store reads into a copy of the controls.
    EditFileNameSound = new QLineEdit(kDesignSoundFile, GroupBoxOptions);
    named(EditFileNameSound, "EditFileNameSound");
    EditFileNameSound->setAccessibleName(QStringLiteral("Sounddatei"));
    BitBtnSelectSound = new QPushButton(QStringLiteral("..."), GroupBoxOptions);
    named(BitBtnSelectSound, "BitBtnSelectSound");
    BitBtnSelectSound->setAccessibleName(QStringLiteral("Sounddatei auswählen"));
    BitBtnSelectSound->setFixedWidth(25);
    BitBtnSelectSound->setAutoDefault(false);
    CheckBoxHistory = new QCheckBox(QStringLiteral("History speichern"), GroupBoxOptions);
    named(CheckBoxHistory, "CheckBoxHistory");
    CheckBoxScreensaver =
        new QCheckBox(QStringLiteral("Shortcut für Bildschirmschoner verwenden"), GroupBoxOptions);
    named(CheckBoxScreensaver, "CheckBoxScreensaver");
    HotKeyScreensaver = new THotKeyEdit(GroupBoxOptions);
    named(HotKeyScreensaver, "HotKeyScreensaver");
    HotKeyScreensaver->setAccessibleName(QStringLiteral("Shortcut für Bildschirmschoner"));
    for (QLineEdit* field : HotKeyScreensaver->findChildren<QLineEdit*>()) // the field a reader enters
        field->setAccessibleName(HotKeyScreensaver->accessibleName());
    HotKeyScreensaver->setShortcutCode(kDesignShortcut);

    auto* fileRow = new QHBoxLayout;
    // The left margin of 18 indents the file row and the hot-key row under the check boxes they
    // belong to.
    fileRow->setContentsMargins(18, 0, 0, 0);
    fileRow->addWidget(EditFileNameSound);
    fileRow->addWidget(BitBtnSelectSound);
    auto* hotKeyRow = new QHBoxLayout;
    hotKeyRow->setContentsMargins(18, 0, 0, 0);
    hotKeyRow->addWidget(HotKeyScreensaver);

    auto* frameLayout = new QVBoxLayout(GroupBoxOptions);
    frameLayout->addWidget(CheckBoxRun);
    frameLayout->addWidget(CheckBoxBeep);
    frameLayout->addWidget(CheckBoxSound);
    frameLayout->addLayout(fileRow);
    frameLayout->addWidget(CheckBoxHistory);
    frameLayout->addWidget(CheckBoxScreensaver);
    frameLayout->addLayout(hotKeyRow);
    frameLayout->addStretch(1);

    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    named(BitBtnOk, "BitBtnOk");
    // OK answers Enter. The other buttons turn off autoDefault, so Enter does not trigger them
    // when they have focus.
    BitBtnOk->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Abbrechen"), this);
    named(BitBtn1, "BitBtn1");
    BitBtn1->setAutoDefault(false);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(BitBtnOk);
    buttonRow->addWidget(BitBtn1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(GroupBoxOptions, 1);
    layout->addLayout(buttonRow);

    connect(BitBtnOk, &QPushButton::clicked, this, &TFormOptions::BitBtnOkClick);
    // Cancel closes without saving and without touching the autostart entry.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtnSelectSound, &QPushButton::clicked, this, &TFormOptions::BitBtnSelectSoundClick);
}

// An empty function makes the select button do nothing (see BitBtnSelectSoundClick).
void TFormOptions::setSoundFileChooser(TSoundFileChooser chooser) {
    FChooseSoundFile = std::move(chooser);
}

// Gathers the controls into the set that the store reads into and applyValues writes back. The
// autostart box is not part of it.
TSettingsValues TFormOptions::controlValues() const {
    TSettingsValues values;
    values.beep = beepEnabled();
    values.sound = soundEnabled();
    values.soundFile = soundFileName();
    values.history = historyEnabled();
    values.screenSaver = screenSaverEnabled();
    values.shortcut = screenSaverShortcut();
    return values;
}

void TFormOptions::applyValues(const TSettingsValues& values) {
    CheckBoxBeep->setChecked(values.beep);
    CheckBoxSound->setChecked(values.sound);
    EditFileNameSound->setText(values.soundFile);
    CheckBoxHistory->setChecked(values.history);
    CheckBoxScreensaver->setChecked(values.screenSaver);
    HotKeyScreensaver->setShortcutCode(values.shortcut);
}

void TFormOptions::LoadSettings() {
    // The store reads into a copy of the controls, so that the values a failed
    // read does not reach keep the controls' contents.
    TSettingsValues values = controlValues();
    FStore.load(values);
    applyValues(values);

    // An empty autostart entry leaves the box as it is. Otherwise AutostartRule decides from the
    // stored command and this executable whether the box shows ticked.
    const QString stored = FAutostart.read(FTitle);
    if (!stored.isEmpty())
        CheckBoxRun->setChecked(AutostartRule::showsTicked(stored, FExecutablePath));
}

void TFormOptions::SaveSettings() {
    // The result is kept because BitBtnOkClick and updateAutostart word their error messages by
    // it.
    FSettingsSaved = FStore.save(*this);
}

// Re-reads the autostart entry on each show, so a change made outside the dialog since
// LoadSettings is shown. Unlike LoadSettings, it passes an empty entry to the rule as well.
void TFormOptions::FormShow() {
    CheckBoxRun->setChecked(AutostartRule::showsTicked(FAutostart.read(FTitle), FExecutablePath));
}

void TFormOptions::showEvent(QShowEvent* event) {
    // Only shows that the program requests are handled. A spontaneous show from the window system
    // neither recenters the dialog nor re-reads the autostart entry.
    if (!event->spontaneous()) {
        // Centers the frame on the available area of the dialog's screen, or on the primary screen
        // when it has none yet.
        if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        FormShow();
    }
    QDialog::showEvent(event);
}

void TFormOptions::BitBtnOkClick() {
    // A sound file is read whole at each message: a huge one is refused here,
    // where it was chosen, and the dialog stays open.
    const QFileInfo sound(EditFileNameSound->text());
    // The limit applies only when sound is on and the path names an existing file, so a missing
    // file passes. The shift by 20 gives whole megabytes, rounded down: 5767168 bytes shows as 5.
    if (CheckBoxSound->isChecked() && sound.isFile() && sound.size() > ISound::kMaxFileBytes) {
        FBoxes.show(QStringLiteral("Die Klangdatei ist zu groß (höchstens %1 MB): ").arg(ISound::kMaxFileBytes >> 20) +
                        QDir::toNativeSeparators(sound.filePath()),
                    IMessageBoxes::Icon::Error);
        return;
    }
    SaveSettings();
    // Only a failure that set lastError is reported. Either way the autostart entry is updated and
    // the dialog is accepted.
    if (!FSettingsSaved && !FStore.lastError().isEmpty())
        FBoxes.show(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: ") +
                        QDir::toNativeSeparators(FStore.filePath()) + QStringLiteral("\r\n") + FStore.lastError(),
                    IMessageBoxes::Icon::Error);
    updateAutostart();
    accept();
}

void TFormOptions::updateAutostart() {
    using AutostartRule::TOkAction;
    // When the box is ticked the rule gets an empty stored text, so the entry is not read at all.
    const QString stored = CheckBoxRun->isChecked() ? QString() : FAutostart.read(FTitle);
    // An empty command removes the entry. Remove and a confirmed Ask both leave it empty, while
    // WritePath fills in this executable.
    QString command;
    switch (AutostartRule::onOk(CheckBoxRun->isChecked(), stored, FExecutablePath)) {
    case TOkAction::WritePath:
        command = FExecutablePath;
        break;
    case TOkAction::Nothing:
        return;
    case TOkAction::Remove:
        break;
    case TOkAction::Ask:
        if (!FBoxes.ask(AutostartRule::questionCaption(), AutostartRule::questionText(stored)))
            return;
        break;
    }
    // The failure text depends on whether a removal or a write failed, and on whether the settings
    // were saved.
    if (!FAutostart.write(FTitle, command))
        FBoxes.show(AutostartRule::writeFailureText(command.isEmpty(), FSettingsSaved),
                    IMessageBoxes::Icon::Error);
}

void TFormOptions::BitBtnSelectSoundClick() {
    // With no chooser set the button does nothing. A cancelled choice (empty result) keeps the
    // current text.
    if (!FChooseSoundFile)
        return;
    const QString chosen = FChooseSoundFile(this, EditFileNameSound->text());
    if (!chosen.isEmpty())
        EditFileNameSound->setText(chosen);
}

// The getters read the controls directly, so the store saves what the dialog shows, not what was
// loaded.
bool TFormOptions::beepEnabled() const {
    return CheckBoxBeep->isChecked();
}

bool TFormOptions::soundEnabled() const {
    return CheckBoxSound->isChecked();
}

QString TFormOptions::soundFileName() const {
    return EditFileNameSound->text();
}

bool TFormOptions::historyEnabled() const {
    return CheckBoxHistory->isChecked();
}

bool TFormOptions::screenSaverEnabled() const {
    return CheckBoxScreensaver->isChecked();
}

quint16 TFormOptions::screenSaverShortcut() const {
    return HotKeyScreensaver->shortcutCode();
}
