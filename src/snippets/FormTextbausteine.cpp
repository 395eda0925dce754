#include "snippets/FormTextbausteine.h"

#include "core/FileErrorText.h"
#include "platform/MessageBoxes.h"
#include "platform/UiFont.h"
#include "snippets/SnippetGrid.h"
#include "snippets/SnippetStore.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

const QString TFormTextbausteine::kStatusText = QStringLiteral("Kurztext + F3  im Hauptfenster");

namespace {

// Initial size given to resize in the constructor; the dialog stays resizable, and showEvent
// centres it at whatever size it has then.
constexpr int kClientWidth = 576;
constexpr int kClientHeight = 342;
constexpr int kBottomStripHeight = 41;

// Default TFileChooser: runs a modal QFileDialog filtered to *.ini, and the default suffix adds
// ".ini" to a typed name that has none. Open accepts only an existing file, Save any name. Cancel
// gives an empty string, which every caller takes as "do nothing".
QString chooseWithDialog(QWidget* parent, TFormTextbausteine::FileDialogKind kind) {
    QFileDialog dialog(parent);
    // Above the editor, which stays on top.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog.setNameFilter(QStringLiteral("*.ini"));
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    if (kind == TFormTextbausteine::FileDialogKind::Open) {
        dialog.setWindowTitle(QStringLiteral("Textbausteine importieren"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setWindowTitle(QStringLiteral("Textbausteine exportieren"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    // The empty-list test keeps constFirst from running on an accepted dialog that returned no
    // file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

// FChooseFile starts as chooseWithDialog, so the dialog works without a call to setFileChooser.
TFormTextbausteine::TFormTextbausteine(TSnippetStore& store, IMessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), FStore(store), FBoxes(boxes), FChooseFile(chooseWithDialog) {
    setObjectName(QStringLiteral("FormTextbausteine"));
    setWindowTitle(QStringLiteral("Textbausteine"));
    // Resizable; above the main window, which stays on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // Child controls inherit the dialog's font, so this one 9-point copy of the UI font sets the
    // size for the grid, buttons and status line alike.
    QFont dialogFont = UiFont::font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
    // Controls are created before resize, so the layout exists when the size is applied.
    createControls();
    resize(kClientWidth, kClientHeight);

    // Shown once the edit has ended, not from inside the grid's commit.
    connect(&FStore, &TSnippetStore::editRefused, this,
            [this](const QString& message) { FBoxes.show(message, IMessageBoxes::Icon::Warning); },
            Qt::QueuedConnection);
}

// Stacks the grid, the bottom button strip and the status bar in one margin-free column; only the
// grid has stretch, so all extra height goes to it. The popup menu is built here but shown only
// from contextMenuEvent.
void TFormTextbausteine::createControls() {
    ValueListEditorTB = new TSnippetGrid(FStore, this);
    ValueListEditorTB->setObjectName(QStringLiteral("ValueListEditorTB"));
    ValueListEditorTB->setAccessibleName(QStringLiteral("Textbausteine"));

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    PanelBottom->setFixedHeight(kBottomStripHeight);
    BitBtnSave = new QPushButton(QStringLiteral("Speichern"), PanelBottom);
    BitBtnSave->setObjectName(QStringLiteral("BitBtnSave"));
    BitBtnClose = new QPushButton(QStringLiteral("S&chließen"), PanelBottom);
    BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
    for (QPushButton* button : {BitBtnSave, BitBtnClose}) {
        // With autoDefault off, pressing Enter while working in the grid does not press Save or
        // Close as the dialog's default button.
        button->setAutoDefault(false);
        button->setMinimumSize(97, 28);
    }
    auto* strip = new QHBoxLayout(PanelBottom);
    strip->setContentsMargins(8, 6, 8, 7);
    strip->addStretch(1);
    strip->addWidget(BitBtnSave);
    strip->addWidget(BitBtnClose);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    FStatusLabel = new QLabel(kStatusText, StatusBar1);
    FStatusLabel->setObjectName(QStringLiteral("StatusBar1Text"));
    FStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusBar1->addWidget(FStatusLabel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ValueListEditorTB, 1);
    layout->addWidget(PanelBottom);
    layout->addWidget(StatusBar1);

    PopupMenuDB = new QMenu(this);
    PopupMenuDB->setObjectName(QStringLiteral("PopupMenuDB"));
    Import1 = PopupMenuDB->addAction(QStringLiteral("Import"));
    Import1->setObjectName(QStringLiteral("Import1"));
    Export1 = PopupMenuDB->addAction(QStringLiteral("Export"));
    Export1->setObjectName(QStringLiteral("Export1"));
    PopupMenuDB->addSeparator();
    Schlien1 = PopupMenuDB->addAction(QStringLiteral("Schließen"));
    Schlien1->setObjectName(QStringLiteral("Schlien1"));

    // The window sees Ctrl+I before its controls, also while a cell is edited.
    ShowPath1 = new QAction(this);
    ShowPath1->setObjectName(QStringLiteral("ShowPath1"));
    ShowPath1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    ShowPath1->setShortcutContext(Qt::WindowShortcut);
    addAction(ShowPath1);

    connect(BitBtnSave, &QPushButton::clicked, this, &TFormTextbausteine::BitBtnSaveClick);
    // The Close button and the menu's Schließen share one slot, and both end in done through
    // reject.
    connect(BitBtnClose, &QPushButton::clicked, this, &TFormTextbausteine::Schlien1Click);
    connect(Import1, &QAction::triggered, this, &TFormTextbausteine::Import1Click);
    connect(Export1, &QAction::triggered, this, &TFormTextbausteine::Export1Click);
    connect(Schlien1, &QAction::triggered, this, &TFormTextbausteine::Schlien1Click);
    connect(ShowPath1, &QAction::triggered, this, &TFormTextbausteine::showSnippetFilePath);
}

void TFormTextbausteine::setFileChooser(TFileChooser chooser) {
    FChooseFile = std::move(chooser);
}

QByteArray TFormTextbausteine::LookupSnippet(const QByteArray& key) const {
    return FStore.LookupSnippet(key);
}

QString TFormTextbausteine::statusText() const {
    return FStatusLabel->text();
}

void TFormTextbausteine::showFailure(const QString& what, const QString& path, const QString& reason) {
    FBoxes.show(FileErrorText::message(what, path, reason));
}

// The commit comes first, so text typed into a cell that is still open reaches the store before it
// is written; otherwise the file would miss the last edit. A failure names the store's own snippet
// file.
void TFormTextbausteine::BitBtnSaveClick() {
    ValueListEditorTB->commitOpenEditor();
    QString reason;
    if (!FStore.save(&reason))
        showFailure(QStringLiteral("Fehler beim Speichern der Textbausteine: "), FStore.snippetFile(), reason);
}

// The file is chosen before the commit, so cancelling leaves an open edit as it was; the commit
// then places that edit in the current rows before importFile replaces them.
void TFormTextbausteine::Import1Click() {
    const QString path = FChooseFile(this, FileDialogKind::Open);
    if (path.isEmpty())
        return;
    ValueListEditorTB->commitOpenEditor();
    QString reason;
    if (!FStore.importFile(path, &reason))
        showFailure(QStringLiteral("Fehler beim Importieren der Textbausteine: "), path, reason);
}

// Unlike import, the commit comes before the dialog, so the pending edit is in the store when the
// rows are written.
void TFormTextbausteine::Export1Click() {
    ValueListEditorTB->commitOpenEditor();
    const QString path = FChooseFile(this, FileDialogKind::Save);
    if (path.isEmpty())
        return;
    QString reason;
    if (!FStore.exportFile(path, &reason))
        showFailure(QStringLiteral("Fehler beim Exportieren der Textbausteine: "), path, reason);
}

void TFormTextbausteine::Schlien1Click() {
    // reject ends in done below with QDialog::Rejected.
    reject();
}

void TFormTextbausteine::showSnippetFilePath() {
    // Shows the path with the platform's separators, so on Windows "C:/x/PalaveroTB.ini" appears
    // as "C:\x\PalaveroTB.ini". Nothing sets kStatusText back.
    FStatusLabel->setText(QDir::toNativeSeparators(FStore.snippetFile()));
}

void TFormTextbausteine::done(int result) {
    // reject and accept both end here, so a cell still being edited goes into the store before the
    // dialog hides; nothing is written to a file.
    ValueListEditorTB->commitOpenEditor();
    QDialog::done(result);
}

void TFormTextbausteine::showEvent(QShowEvent* event) {
    // Centred on the screen each time it is shown, at the size it has.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen && !event->spontaneous())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

void TFormTextbausteine::contextMenuEvent(QContextMenuEvent* event) {
    // popup returns at once; a chosen entry runs its slot through the action's triggered signal.
    PopupMenuDB->popup(event->globalPos());
}
