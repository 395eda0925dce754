/*
 * Builds the two group dialogs: a fixed-size prompt for a group name and the resizable groups
 * dialog. TFormGroups creates TFormNewGroup as its child and gives it to its TGroupEditor FEditor
 * as the name prompt. Clicks and ticks are forwarded to FEditor, which updates its state and emits
 * changed; showState then redraws both lists from FEditor's groups, selection and computers. The
 * lists are redrawn with their signals blocked, so a redraw never comes back to the editor as a
 * click. The layout is computed by hand in FormResize from the constants below.
 */
#include "groups/FormGroups.h"

#include "core/Ansi.h"
#include "core/SwissGerman.h"
#include "core/TextUtil.h"
#include "groups/GroupDistribution.h"
#include "platform/UiFont.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace {

constexpr int kListMargin = 3;    // around each list
constexpr int kCenterWidth = 24;  // PanelCenter
constexpr int kBottomHeight = 51; // PanelBottom
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;

// The dialogs use the platform UI font at 9 points. Set on the dialog, it is inherited by every
// child widget.
QFont dialogFont() {
    QFont font = UiFont::font();
    font.setPointSize(9);
    return font;
}

// Enter and Escape do nothing in these dialogs unless a focused button takes
// Enter itself: no button is bound to either key.
bool isDialogKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

// A named button of fixed height and the given width. Its position is set afterwards, by the
// caller or by FormResize.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int width) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->resize(width, kButtonHeight);
    return b;
}

// Makes the list show `texts` without emitting its signals; names that came
// from peers show what nobody could see.
void showTexts(QListWidget* list, const QList<QByteArray>& texts) {
    // Keeps itemChanged and the selection signals from reaching the editor while the texts change.
    const QSignalBlocker blocker(list);
    // Surplus rows go from the end, so the rows that stay keep their items and their check states.
    while (list->count() > texts.size())
        delete list->takeItem(list->count() - 1);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString text = TextUtil::visibleName(Ansi::toUnicode(texts.at(i)));
        if (i < list->count()) {
            // Only texts that differ are set, which leaves unchanged items untouched.
            if (list->item(int(i))->text() != text)
                list->item(int(i))->setText(text);
        } else {
            list->addItem(text);
        }
    }
}

} // namespace

// ---------------------------------------------------------------- TFormNewGroup

TFormNewGroup::TFormNewGroup(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormNewGroup"));
    setWindowTitle(QStringLiteral("Neue Gruppe"));
    // Together with setFixedSize below, this keeps the prompt at 264 by 101.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(dialogFont());

    LabelGroupName = new QLabel(QStringLiteral("Name der Gruppe"), this);
    LabelGroupName->setObjectName(QStringLiteral("LabelGroupName"));
    LabelGroupName->setGeometry(12, 10, 240, 16);
    EditGroupName = new QLineEdit(this);
    EditGroupName->setObjectName(QStringLiteral("EditGroupName"));
    EditGroupName->setAccessibleName(QStringLiteral("Name der Gruppe"));
    EditGroupName->setGeometry(12, 28, 240, 24);
    // Every character arrives as a key press, none through an input method.
    EditGroupName->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Routes the field's events through eventFilter, so key presses can be refused before the
    // field sees them.
    EditGroupName->installEventFilter(this);
    LabelGroupName->setBuddy(EditGroupName);
    ButtonOk = button(this, "ButtonOk", QStringLiteral("Ok"), 75);
    ButtonOk->move(96, 64);
    ButtonCancel = button(this, "ButtonCancel", QStringLiteral("Abbrechen"), 75);
    ButtonCancel->move(177, 64);
    setFixedSize(264, 101);

    // Ok and Abbrechen end the prompt. Enter and Escape are swallowed in keyPressEvent, and
    // closing the window counts as rejected, as QDialog does.
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Presets the field, runs the prompt modally, and returns the text as it stands on Ok, or nullopt
// otherwise. Cleaning the name is left to the caller.
std::optional<QString> TFormNewGroup::askGroupName(const QString& name) {
    EditGroupName->setText(name);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return EditGroupName->text();
}

// A to Z in either case, digits, the hyphen, and the German umlauts and ß. Everything else, space
// and underscore included, is refused.
bool TFormNewGroup::acceptsCharacter(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-')
        return true;
    return QStringView(u"ÄÖÜäöüß").contains(c);
}

// True means the key press is swallowed. Keys that type a character outside acceptsCharacter's
// set, or a control character, are blocked; Tab, Delete and keys that type nothing pass on. With
// Alt also held, Ctrl and a letter are judged by their text like any other key.
bool TFormNewGroup::EditGroupNameKeyPress(const QKeyEvent* event) const {
    // The character a key types, as the field would receive it: Backspace,
    // Enter, Escape and Ctrl with a letter type control characters; Tab moves
    // the focus; Delete, the arrows and the like type nothing.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return false;
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z)
        return true;
    const QString text = event->text();
    // A key is refused if any character of its text is outside the set. A key with empty text,
    // such as an arrow, passes.
    for (const QChar c : text) {
        if (!acceptsCharacter(c))
            return true;
    }
    return false;
}

bool TFormNewGroup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditGroupName && event->type() == QEvent::KeyPress &&
        EditGroupNameKeyPress(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

// QDialog would otherwise reject on Escape and press the default button on Enter.
void TFormNewGroup::keyPressEvent(QKeyEvent* event) {
    if (isDialogKey(event))
        return;
    QDialog::keyPressEvent(event);
}

// Runs after the base handler on every showing, so typing at once replaces the preset name.
void TFormNewGroup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditGroupName->setFocus();
    EditGroupName->selectAll();
}

// ---------------------------------------------------------------- TFormGroups

TFormGroups::TFormGroups(IMessageBoxes& boxes, const QLocale& systemLocale, QWidget* parent)
    : QDialog(parent), FFormNewGroup(new TFormNewGroup(this)), FEditor(boxes, *FFormNewGroup) {
    setObjectName(QStringLiteral("FormGroups"));
    setWindowTitle(QStringLiteral("Gruppen"));
    // A close box only; above the main window, which stays on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(dialogFont());
    createControls();
    // The designed minimum of 500 by 250 pixels is the outer size; the client
    // area opens at 484 by 293.
    setMinimumSize(484, 211);
    resize(484, 293);
    // Connected before any editing starts, so fillComputers and FormShow already redraw the lists.
    connect(&FEditor, &TGroupEditor::changed, this, &TFormGroups::showState);
    // Runs after createControls because it changes the caption of ButtonClose.
    FormCreate(systemLocale);
}

void TFormGroups::createControls() {
    // Three fixed header sections label the two lists; the empty middle one sits above
    // PanelCenter. The model carries only the labels and has no rows.
    HeaderControlGroups = new QHeaderView(Qt::Horizontal, this);
    HeaderControlGroups->setObjectName(QStringLiteral("HeaderControlGroups"));
    auto* headerModel = new QStandardItemModel(0, 3, HeaderControlGroups);
    headerModel->setHorizontalHeaderLabels(
        {QStringLiteral("Gruppen"), QString(), QStringLiteral("Computer")});
    HeaderControlGroups->setModel(headerModel);
    HeaderControlGroups->setSectionResizeMode(QHeaderView::Fixed);
    HeaderControlGroups->setSectionsClickable(false);
    HeaderControlGroups->setDefaultAlignment(Qt::AlignCenter);
    // Section sizes come only from FormResize. A minimum of 0 lets the sections shrink as far as a
    // narrow window needs.
    HeaderControlGroups->setMinimumSectionSize(0);
    HeaderControlGroups->setStretchLastSection(false);

    ListBoxGroups = new QListWidget(this);
    ListBoxGroups->setObjectName(QStringLiteral("ListBoxGroups"));
    ListBoxGroups->setAccessibleName(QStringLiteral("Gruppen"));
    ListBoxGroups->setSelectionMode(QAbstractItemView::SingleSelection);
    PanelCenter = new QWidget(this);
    PanelCenter->setObjectName(QStringLiteral("PanelCenter"));
    CheckListBoxComputers = new QListWidget(this);
    CheckListBoxComputers->setObjectName(QStringLiteral("CheckListBoxComputers"));
    CheckListBoxComputers->setAccessibleName(QStringLiteral("Computer der Gruppe"));
    CheckListBoxComputers->setSelectionMode(QAbstractItemView::SingleSelection);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    ButtonNewGroup = button(PanelBottom, "ButtonNewGroup", QStringLiteral("Neue Gruppe"), 100);
    ButtonDeleteGroup = button(PanelBottom, "ButtonDeleteGroup", QStringLiteral("Gruppe löschen"), 100);
    ButtonSave = button(PanelBottom, "ButtonSave", QStringLiteral("Speichern"), 90);
    ButtonClose = button(PanelBottom, "ButtonClose", QStringLiteral("Schließen"), 90);
    // Tab order: left list, right list, then the buttons from left to right.
    setTabOrder(ListBoxGroups, CheckListBoxComputers);
    setTabOrder(CheckListBoxComputers, ButtonNewGroup);
    setTabOrder(ButtonNewGroup, ButtonDeleteGroup);
    setTabOrder(ButtonDeleteGroup, ButtonSave);
    setTabOrder(ButtonSave, ButtonClose);

    // itemSelectionChanged also fires when the selection is cleared, which ListBoxGroupsClick
    // passes on as row -1.
    connect(ListBoxGroups, &QListWidget::itemSelectionChanged, this, &TFormGroups::ListBoxGroupsClick);
    // The double-click goes straight to the editor, which renames its selected group rather than
    // the clicked item.
    connect(ListBoxGroups, &QListWidget::itemDoubleClicked, &FEditor, &TGroupEditor::ListBoxGroupsDblClick);
    // itemChanged fires for any data change, the check state included. showState blocks these
    // signals while it sets texts and checks, so only the user's changes reach the editor.
    connect(CheckListBoxComputers, &QListWidget::itemChanged, this,
            &TFormGroups::CheckListBoxComputersClickCheck);
    connect(ButtonNewGroup, &QPushButton::clicked, &FEditor, &TGroupEditor::ButtonNewGroupClick);
    connect(ButtonDeleteGroup, &QPushButton::clicked, &FEditor, &TGroupEditor::ButtonDeleteGroupClick);
    connect(ButtonSave, &QPushButton::clicked, &FEditor, &TGroupEditor::ButtonSaveClick);
    connect(ButtonClose, &QPushButton::clicked, this, &TFormGroups::ButtonCloseClick);
}

void TFormGroups::FormCreate(const QLocale& systemLocale) {
    // Swiss German writes ss for ß.
    if (isSwissGerman(systemLocale))
        ButtonClose->setText(QStringLiteral("Schliessen"));
}

// While the dialog is open, a second call only brings it forward. Otherwise one modal session runs
// through runGroupEditing, with exec() as the way to show the dialog.
void TFormGroups::MenuItemGroupsClick(TGroupDistribution& distribution,
                                      const QList<QByteArray>& targetTexts) {
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    runGroupEditing(FEditor, distribution, targetTexts, [this] { exec(); });
}

// The group row is set with its list's signals blocked, so the redraw does not call
// ListBoxGroupsClick again and reload the members.
void TFormGroups::showState() {
    showTexts(ListBoxGroups, FEditor.groups());
    {
        const QSignalBlocker blocker(ListBoxGroups);
        const int selected = FEditor.selectedGroup();
        if (selected >= 0) {
            // In single selection mode, setCurrentRow also selects the row.
            ListBoxGroups->setCurrentRow(selected);
        } else {
            ListBoxGroups->clearSelection();
            // Clearing the selection alone would leave a current row with its focus frame; -1
            // removes that too.
            ListBoxGroups->setCurrentRow(-1);
        }
    }
    QList<QByteArray> names;
    const QList<TGroupEditor::TComputer>& computers = FEditor.computers();
    names.reserve(computers.size());
    for (const TGroupEditor::TComputer& computer : computers)
        names.append(computer.name);
    showTexts(CheckListBoxComputers, names);
    const QSignalBlocker blocker(CheckListBoxComputers);
    for (qsizetype i = 0; i < computers.size(); ++i) {
        QListWidgetItem* item = CheckListBoxComputers->item(int(i));
        // Rows just added by showTexts have no checkable flag, so the flag is set on every row
        // each time.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const Qt::CheckState state = computers.at(i).ticked ? Qt::Checked : Qt::Unchecked;
        // A new item has no check-state data and checkState() reads it as Unchecked. The invalid
        // value forces a set even for Unchecked, so that the box appears.
        if (item->checkState() != state || !item->data(Qt::CheckStateRole).isValid())
            item->setCheckState(state);
    }
}

void TFormGroups::ListBoxGroupsClick() {
    const QList<QListWidgetItem*> selected = ListBoxGroups->selectedItems();
    // An empty selection goes to the editor as -1, and the editor then unticks every computer.
    FEditor.ListBoxGroupsClick(selected.isEmpty() ? -1 : ListBoxGroups->row(selected.first()));
}

void TFormGroups::CheckListBoxComputersClickCheck(QListWidgetItem* item) {
    // The editor may tick the row back off and show a message when no group is selected.
    FEditor.CheckListBoxComputersClickCheck(CheckListBoxComputers->row(item),
                                            item->checkState() == Qt::Checked);
}

// Closes only when the editor agrees. If the user chooses to save and the save fails, the dialog
// stays open.
void TFormGroups::ButtonCloseClick() {
    if (FEditor.ButtonCloseClick())
        done(QDialog::Accepted);
}

void TFormGroups::keyPressEvent(QKeyEvent* event) {
    if (isDialogKey(event))
        return;
    QDialog::keyPressEvent(event);
}

void TFormGroups::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

// Lays out the header, the two lists, the centre strip and the bottom panel from the current
// client size; it runs on every resize.
void TFormGroups::FormResize() {
    const int w = width();
    const int h = height();
    const int headerHeight = HeaderControlGroups->sizeHint().height();
    HeaderControlGroups->setGeometry(0, 0, w, headerHeight);
    // Each list column gets half of what the centre strip leaves: at the opening width of 484,
    // (484 - 24) / 2 = 230, so the right column starts at 254.
    const int half = (w - kCenterWidth) / 2;
    HeaderControlGroups->resizeSection(0, half);
    HeaderControlGroups->resizeSection(1, kCenterWidth);
    HeaderControlGroups->resizeSection(2, half);

    const int listTop = headerHeight + kListMargin;
    // The space between the header and the bottom panel, less a margin above and below. It is
    // clamped at 0 so that a very low window gives empty lists, never negative sizes.
    const int listHeight = qMax(0, h - kBottomHeight - headerHeight - 2 * kListMargin);
    ListBoxGroups->setGeometry(kListMargin, listTop, half - 2 * kListMargin, listHeight);
    PanelCenter->setGeometry(half, headerHeight, kCenterWidth, listHeight + 2 * kListMargin);
    const int right = half + kCenterWidth;
    // The right list takes the remaining width, so an odd width puts the extra pixel there. At 485
    // the half is 230, the left list is 224 wide and the right list 485 - 254 - 6 = 225.
    CheckListBoxComputers->setGeometry(right + kListMargin, listTop, w - right - 2 * kListMargin, listHeight);

    PanelBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    // (51 - 25) / 2 = 13 pixels below the top of the bottom panel.
    const int buttonTop = (kBottomHeight - kButtonHeight) / 2;
    ButtonNewGroup->move(kButtonGap, buttonTop);
    // geometry().right() is the button's last pixel column, so + 1 gives the column after it: 8 +
    // 100 = 108, plus the gap gives 116.
    ButtonDeleteGroup->move(ButtonNewGroup->geometry().right() + 1 + kButtonGap, buttonTop);
    // Close and Save are anchored to the right edge, Close outermost, so both follow the edge when
    // the window widens.
    ButtonClose->move(w - kButtonGap - ButtonClose->width(), buttonTop);
    ButtonSave->move(ButtonClose->x() - kButtonGap - ButtonSave->width(), buttonTop);
}
