/*
 * Builds the main window's widgets and its four pop-up menus in code. setupUi records the form and
 * starts the single-shot start timer. It then creates the controls before the menus, because the
 * menus are attached to controls that must already exist. The message pane and the writing panel
 * share a vertical splitter above a bottom strip and the status bar, and the message pane starts
 * hidden. When either design panel reports changed content, or the status bar has refitted to its
 * font, fitToContent raises the window's minimum width and the bottom strip's height to fit the
 * controls' text.
 */
#include "mainwindow/FormMainUi.h"

#include "info/Pictures.h"
#include "mainwindow/DesignPanel.h"
#include "mainwindow/StatusBarPro.h"
#include "mainwindow/TargetCombo.h"
#include "messages/RichEditURL.h"
#include "platform/UiFont.h"
#include "startup/CommandLine.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// One background shared by the message pane and both design panels, so the window reads as a
// single surface.
const QColor kPanelColor(248, 251, 255);
constexpr int kPanelBottomHeight = 45;
constexpr int kMinimumWidth = 440;
constexpr int kPanelMinHeight = 100;
// Pixels added for the window frame, so that minimumOuterHeight gives an outer height rather than
// the client area's.
constexpr int kFrameAllowance = 36;

} // namespace

// FForm must be set first: isMessageViewShown measures visibility against it.
void TFormMainUi::setupUi(QWidget* form, int fontSize) {
    FForm = form;
    // The start timer runs from the window's creation: building the window
    // counts towards its 50 ms. It fires once the message loop runs.
    TimerStart.setSingleShot(true);
    TimerStart.setInterval(50);
    TimerStart.start();
    setupControls(form, fontSize);
    setupMenus(form);
}

int TFormMainUi::minimumOuterHeight() const {
    // The pane's current height counts, not its minimum. With a bottom strip of 45, a writing
    // minimum of 100, a bar of 19 and the 36 allowance this gives 200; a shown 153-pixel message
    // pane makes it 353.
    int h = PanelBottom->height() + PanelSend->minimumHeight() + StatusBarMain->height() + kFrameAllowance;
    if (isMessageViewShown())
        h += PanelMsg->height();
    return h;
}

bool TFormMainUi::isMessageViewShown() const {
    // Relative to the form, so this stays true while the form itself is hidden in the tray, as
    // long as the pane is not hidden.
    return PanelMsg->isVisibleTo(FForm);
}

void TFormMainUi::fitToContent(QWidget* form) {
    // Worked out once the window is shown (its panels say so), not for a window
    // that stays in the tray.
    if (!form->isVisible())
        return;
    // Buttons grow with their text; the window is never so narrow that they overlap.
    PanelBottom->setFixedHeight(std::max(kPanelBottomHeight, PanelBottom->requiredHeight()));
    // The widest demand wins: with panels needing 520 and 480 and a status bar hint of 300, the
    // minimum becomes 520 rather than 440.
    form->setMinimumWidth(std::max({kMinimumWidth, PanelSend->requiredWidth(), PanelBottom->requiredWidth(),
                                    StatusBarMain->minimumSizeHint().width()}));
}

void TFormMainUi::setupControls(QWidget* form, int fontSize) {
    QFont windowFont = UiFont::font();
    // A size of zero or less falls back to the command line's default.
    windowFont.setPointSize(fontSize > 0 ? fontSize : TCommandLine::kDefaultFontSize);

    PanelMsg = new QWidget;
    PanelMsg->setObjectName(QStringLiteral("PanelMsg"));
    PanelMsg->setAutoFillBackground(true);
    QPalette pal = PanelMsg->palette();
    pal.setColor(QPalette::Window, kPanelColor);
    PanelMsg->setPalette(pal);
    PanelMsg->setMinimumHeight(kPanelMinHeight);
    auto* msgLayout = new QVBoxLayout(PanelMsg);
    msgLayout->setContentsMargins(8, 8, 8, 8);
    RichEditMsg = new TRichEditURL(PanelMsg);
    RichEditMsg->setObjectName(QStringLiteral("RichEditMsg"));
    RichEditMsg->setAccessibleName(QStringLiteral("Empfangene Nachrichten"));
    RichEditMsg->setFont(windowFont); // its own font: later changes of the window's font do not reach it
    msgLayout->addWidget(RichEditMsg);

    // Declared QWidget in the header, so the frame calls below need the cast.
    PanelSend = new TDesignPanel(QSize(574, 212), kPanelColor);
    PanelSend->setObjectName(QStringLiteral("PanelSend"));
    PanelSend->setMinimumHeight(kPanelMinHeight);
    Bevel1 = new QFrame;
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    static_cast<QFrame*>(Bevel1)->setFrameShape(QFrame::Box);
    static_cast<QFrame*>(Bevel1)->setFrameShadow(QFrame::Sunken);
    PanelSend->place(Bevel1, QRect(8, 10, 168, 29));
    ComboBoxTarget = new TTargetCombo;
    ComboBoxTarget->setObjectName(QStringLiteral("ComboBoxTarget"));
    ComboBoxTarget->setAccessibleName(QStringLiteral("Empfänger"));
    PanelSend->place(ComboBoxTarget, QRect(11, 14, 161, 22));
    BitBtnSendToAll = new QPushButton(Pictures::sendAllIcon(), QStringLiteral("An &alle"));
    BitBtnSendToAll->setObjectName(QStringLiteral("BitBtnSendToAll"));
    // Click focus keeps both top buttons out of the Tab chain set up below.
    BitBtnSendToAll->setFocusPolicy(Qt::ClickFocus);
    PanelSend->place(BitBtnSendToAll, QRect(183, 10, 90, 29), TDesignPanel::Left | TDesignPanel::Top, TDesignPanel::Sizing::GrowsWithContent);
    MemoSend = new QPlainTextEdit;
    MemoSend->setObjectName(QStringLiteral("MemoSend"));
    MemoSend->setAccessibleName(QStringLiteral("Nachricht"));
    MemoSend->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoSend->setAcceptDrops(false);
    MemoSend->setTabChangesFocus(true);
    PanelSend->place(MemoSend, QRect(8, 49, 556, 155),
                     TDesignPanel::Left | TDesignPanel::Top | TDesignPanel::Right | TDesignPanel::Bottom);
    BitBtnTextbausteine = new QPushButton(QStringLiteral("&Textbausteine"));
    BitBtnTextbausteine->setObjectName(QStringLiteral("BitBtnTextbausteine"));
    BitBtnTextbausteine->setFocusPolicy(Qt::ClickFocus);
    PanelSend->place(BitBtnTextbausteine, QRect(451, 10, 113, 29), TDesignPanel::Top | TDesignPanel::Right, TDesignPanel::Sizing::GrowsWithContent);
    ComboBoxTarget->lineEdit()->setAcceptDrops(false);
    ComboBoxTarget->lineEdit()->setAccessibleName(ComboBoxTarget->accessibleName()); // the field a reader enters

    // setChildrenCollapsible(false) keeps both panes from being dragged below their 100-pixel
    // minimum.
    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(PanelMsg);
    Splitter1->addWidget(PanelSend);
    // With these stretch factors, extra window height goes to the writing panel while the message
    // pane keeps its height; 153 and 212 are the starting heights.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({153, 212});

    PanelBottom = new TDesignPanel(QSize(574, kPanelBottomHeight), kPanelColor);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    // Starts fixed at 45; fitToContent raises it when the buttons' text needs more.
    PanelBottom->setFixedHeight(kPanelBottomHeight);
    LabelVersion = new QLabel;
    LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    QFont small = UiFont::font();
    small.setPixelSize(11);
    LabelVersion->setFont(small);
    // Silver on the panel would be hardly readable (1.75:1); the nearest darker grey reaches 3:1.
    LabelVersion->setStyleSheet(QStringLiteral("color: rgb(145,145,145);"));
    // As wide as its text.
    PanelBottom->place(LabelVersion, QRect(8, 22, 1, 14), TDesignPanel::Left | TDesignPanel::Top, TDesignPanel::Sizing::GrowsWithContent);
    BitBtnSend = new QPushButton(Pictures::sendIcon(), QStringLiteral("&Senden"));
    BitBtnSend->setObjectName(QStringLiteral("BitBtnSend"));
    // As the default button, Senden is pressed by Enter anywhere that no other button has the
    // focus.
    BitBtnSend->setDefault(true);
    // Both buttons keep to the right edge, so that "Senden" never slides under "Schließen".
    PanelBottom->place(BitBtnSend, QRect(363, 7, 97, 28), TDesignPanel::Top | TDesignPanel::Right, TDesignPanel::Sizing::GrowsWithContent);
    BitBtnHide = new QPushButton(QStringLiteral("S&chließen"));
    BitBtnHide->setObjectName(QStringLiteral("BitBtnHide"));
    PanelBottom->place(BitBtnHide, QRect(467, 7, 97, 28), TDesignPanel::Top | TDesignPanel::Right, TDesignPanel::Sizing::GrowsWithContent);

    StatusBarMain = new TStatusBarPro;
    StatusBarMain->setObjectName(QStringLiteral("StatusBarMain"));
    StatusBarMain->setAccessibleName(QStringLiteral("Status"));
    // The status bar keeps the system's font whatever size the window's text has.
    QFont systemFont = QGuiApplication::font();
    // Setting family and size to their own values marks them as explicitly set, so the form font
    // assigned later does not override them.
    systemFont.setFamily(systemFont.family());
    systemFont.setPointSizeF(systemFont.pointSizeF());
    StatusBarMain->setFont(systemFont);

    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Splitter1, 1);
    layout->addWidget(PanelBottom);
    layout->addWidget(StatusBarMain);

    // A focused button takes Enter itself, as on a dialog; Enter elsewhere is
    // the window's (it presses "Senden").
    for (QPushButton* button : {BitBtnSendToAll, BitBtnTextbausteine, BitBtnSend, BitBtnHide})
        button->setAutoDefault(true);

    // Tab runs Senden, recipient, message, Schließen; the two top buttons have click focus only
    // and are left out.
    QWidget::setTabOrder(BitBtnSend, ComboBoxTarget);
    QWidget::setTabOrder(ComboBoxTarget, MemoSend);
    QWidget::setTabOrder(MemoSend, BitBtnHide);

    // Set once all controls exist, so that every one of them inherits it.
    form->setFont(windowFont);

    // Fonts reach the controls for good when they are first shown; a minimum
    // size above the window's size enlarges it.
    for (TDesignPanel* panel : {PanelSend, PanelBottom})
        QObject::connect(panel, &TDesignPanel::contentChanged, form, [this, form] { fitToContent(form); });
    // The bar's height and first panel change once its font is fitted, so the window's minimum is
    // worked out again.
    QObject::connect(StatusBarMain, &TStatusBarPro::fittedToFont, form, [this, form] { fitToContent(form); });
    // A first floor before any fitting has run; fitToContent may later raise it.
    form->setMinimumWidth(kMinimumWidth);
    form->resize(574, 411);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - QPoint(574 / 2, 411 / 2));
    // Hidden at start, so the window opens in the writing view and minimumOuterHeight leaves the
    // pane out.
    PanelMsg->hide();
}

void TFormMainUi::setupMenus(QWidget* form) {
    // Each action gets its member's name as object name; the menu owns the action it adds.
    auto action = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    // Parented to the form, so the form deletes the menus with itself.
    PopupMenuTray = new QMenu(form);
    PopupMenuTray->setObjectName(QStringLiteral("PopupMenuTray"));
    SendMessage1 = action(PopupMenuTray, "SendMessage1", QStringLiteral("Nachricht schreiben"));
    Nachrichterneutsenden1 = action(PopupMenuTray, "Nachrichterneutsenden1", QStringLiteral("Nachricht erneut senden"));
    PopupMenuTray->addSeparator();
    EingegangeneNachrichten1 =
        action(PopupMenuTray, "EingegangeneNachrichten1", QStringLiteral("Eingegangene Nachrichten"));
    PopupMenuTray->addSeparator();
    Historyndern1 = action(PopupMenuTray, "Historyndern1", QStringLiteral("History"));
    Einganglschen1 = action(PopupMenuTray, "Einganglschen1", QStringLiteral("History löschen"));
    PopupMenuTray->addSeparator();
    extbausteine1 = action(PopupMenuTray, "extbausteine1", QStringLiteral("Textbausteine"));
    MenuItemGroups = action(PopupMenuTray, "MenuItemGroups", QStringLiteral("Gruppen"));
    PopupMenuTray->addSeparator();
    Einstellungen1 = action(PopupMenuTray, "Einstellungen1", QStringLiteral("Einstellungen"));
    Anmelden1 = action(PopupMenuTray, "Anmelden1", QStringLiteral("Anmelden"));
    PopupMenuTray->addSeparator();
    Info1 = action(PopupMenuTray, "Info1", QStringLiteral("Info"));
    PopupMenuTray->addSeparator();
    Beenden1 = action(PopupMenuTray, "Beenden1", QStringLiteral("Beenden"));

    PopupMenuPanel = new QMenu(form);
    PopupMenuPanel->setObjectName(QStringLiteral("PopupMenuPanel"));
    EingegangeneNachrichten2 =
        action(PopupMenuPanel, "EingegangeneNachrichten2", QStringLiteral("Eingegangene Nachrichten"));
    PopupMenuPanel->addSeparator();
    Historyndern2 = action(PopupMenuPanel, "Historyndern2", QStringLiteral("History"));
    Historylschen1 = action(PopupMenuPanel, "Historylschen1", QStringLiteral("History löschen"));
    PopupMenuPanel->addSeparator();
    Einstellungen2 = action(PopupMenuPanel, "Einstellungen2", QStringLiteral("Einstellungen"));
    MenuItemLogin = action(PopupMenuPanel, "MenuItemLogin", QStringLiteral("Anmelden"));

    PopupMenuRE = new QMenu(form);
    PopupMenuRE->setObjectName(QStringLiteral("PopupMenuRE"));
    Kopieren1 = action(PopupMenuRE, "Kopieren1", QStringLiteral("Kopieren"));

    PopupMenuMemo = new QMenu(form);
    PopupMenuMemo->setObjectName(QStringLiteral("PopupMenuMemo"));
    MenuItem2 = action(PopupMenuMemo, "MenuItem2", QStringLiteral("Kopieren"));
    MenuItem3 = action(PopupMenuMemo, "MenuItem3", QStringLiteral("Einfügen"));

    // With CustomContextMenu the widget reports a right-click position in its own coordinates,
    // which mapToGlobal turns into screen coordinates for popup. The menu is the connection's
    // context, so the connection ends when the menu is deleted.
    auto popupOn = [](QWidget* widget, QMenu* menu) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
                [widget, menu](const QPoint& pos) { menu->popup(widget->mapToGlobal(pos)); });
    };
    // Both design panels share one menu.
    popupOn(PanelSend, PopupMenuPanel);
    popupOn(PanelBottom, PopupMenuPanel);
    popupOn(RichEditMsg, PopupMenuRE);
    popupOn(MemoSend, PopupMenuMemo);

    // Only the clipboard items are connected here; the other actions are left for the main window
    // to connect.
    QObject::connect(Kopieren1, &QAction::triggered, RichEditMsg, &QTextEdit::copy);
    QObject::connect(MenuItem2, &QAction::triggered, MemoSend, &QPlainTextEdit::copy);
    QObject::connect(MenuItem3, &QAction::triggered, MemoSend, &QPlainTextEdit::paste);
}
