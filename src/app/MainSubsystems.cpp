/*
 * Builds the main window's subsystems in dependency order and connects them to each other and to
 * the window. The constructor creates each subsystem from references to those made before it: the
 * target list, endpoint, handler, presence, groups, log, receiver and sender. Cross-links are
 * lambdas that capture this, so they read the members when called. wire() must follow
 * construction; it creates FNotices and FSnippetHooks and connects the datagram path and the
 * status texts to the widgets. The datagram path runs endpoint → handler → presence, groups or
 * receiver.
 */
#include "app/MainSubsystems.h"

#include "core/Ansi.h"
#include "groups/GroupDistribution.h"
#include "groups/GroupOps.h"
#include "mainwindow/FormMainUi.h"
#include "mainwindow/StatusBarPro.h"
#include "mainwindow/TargetCombo.h"
#include "mainwindow/TrayViews.h"
#include "messages/ArrivalNotices.h"
#include "messages/LinkFinder.h"
#include "messages/MessageLog.h"
#include "messages/MessageReceiver.h"
#include "messages/MessageSender.h"
#include "messages/RichEditURL.h"
#include "messages/TargetFocusRule.h"
#include "net/DatagramHandler.h"
#include "net/Presence.h"
#include "net/TargetList.h"
#include "net/UdpEndpoint.h"
#include "platform/Platform.h"
#include "platform/SessionMonitor.h"
#include "screensaver/ScreenSaverShortcut.h"
#include "snippets/MainWindowSnippets.h"
#include "snippets/SnippetStore.h"
#include "startup/DataDirectory.h"

#include <QAction>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>

// The default threshold is QtInfoMsg, so the qCDebug lines below stay silent unless logging rules
// enable this category.
Q_LOGGING_CATEGORY(lcTargets, "palavero.targets", QtInfoMsg)

TMainSubsystems::TMainSubsystems(const TContext& c) : FPlatform(c.platform), FSendView(c.sendView) {
    FTargetList = std::make_unique<TTargetList>(c.computerName);
    FEndpoint = std::make_unique<TUdpEndpoint>(*c.platform.networkInfo, c.boxes);
    // Every datagram goes to the program's port, also before the endpoint is configured on it.
    FEndpoint->setDestinationPort(c.port);
    FHandler = std::make_unique<TDatagramHandler>();
    FPresence = std::make_unique<TPresence>(c.computerName, c.userName, *FEndpoint, *FTargetList, c.boxes);
    FPresence->networkWatch().setChangeSource(c.platform.networkChanges.get());
    // Shared by the group distribution and the sender, so every outgoing datagram goes through the
    // one endpoint.
    const auto sendDatagram = [this](const QByteArray& host, const QByteArray& text) {
        return FEndpoint->SendDatagram(host, text);
    };
    // Received group entries replace only the target-list rows that isGroupEntry selects; all
    // other targets stay.
    FGroups = std::make_unique<TGroupDistribution>(
        c.computerName, sendDatagram,
        [this](const QList<QByteArray>& entries) { FTargetList->replaceEntries(isGroupEntry, entries); },
        c.boxes);
    // The history's directory is computed again on each call from the platform's data root, not
    // fixed at construction.
    FLog = std::make_unique<TMessageLog>(
        c.settings, c.boxes, *c.platform.desktop,
        [this] { return TDataDirectory::pathFor(FPlatform.systemInfo->dataRoot()); });

    TSendServices services;
    services.computerName = c.computerName;
    services.snippetFile = c.snippetFile;
    // Case-insensitive lookup, so a name typed in a different case still yields an address;
    // isListedExact below compares case-sensitively.
    services.addressOf = [this](const QByteArray& name) -> std::optional<QByteArray> {
        if (const TPalaveroRemoteData* data = FTargetList->find(name, Qt::CaseInsensitive))
            return data->FIPAddress;
        return std::nullopt;
    };
    services.isListedExact = [this](const QByteArray& name) {
        return FTargetList->find(name, Qt::CaseSensitive) != nullptr;
    };
    services.groupMembers = [this](const QByteArray& group) {
        return groupMembersText(FGroups->groupsFile(), group);
    };
    services.sendDatagram = sendDatagram;
    // Asked after a send to learn why the endpoint refused it.
    services.sendRefusal = [this] { return FEndpoint->lastSendRefusal(); };
    FReceiver = std::make_unique<TMessageReceiver>(c.receiveView, c.settings, *c.platform.sound, *FLog);
    // The receiver is built first because the sender takes a reference to it.
    FSender = std::make_unique<TMessageSender>(c.sendView, services, *FLog, c.boxes, *FReceiver);
    // The receiver asks the endpoint at each call whether it is flooded.
    FReceiver->setLoadTest([this] { return FEndpoint->isFlooded(); });
    ISendView& view = c.sendView;
    // The focus rule gets only a callback that focuses the send editor, not the view itself.
    FFocusRule = std::make_unique<TTargetFocusRule>([&view] { view.focusEditor(); });
    FSnippets = std::make_unique<TSnippetStore>();
    FScreenSaverShortcut =
        std::make_unique<TScreenSaverShortcut>(c.settings, *c.platform.globalHotKey, *c.platform.screenSaver);
}

TMainSubsystems::~TMainSubsystems() {
    // The report set in wire() captures the status bar pointer; the platform is not owned here, so
    // clearing it keeps sound from calling into a destroyed status bar.
    FPlatform.sound->setUnavailableReport(nullptr);
}

// Each call adds connections and recreates FNotices and FSnippetHooks, so a second call would
// double every reaction.
void TMainSubsystems::wire(TFormMainUi& ui, TTrayViews& views) {
    // A received datagram: one value from the endpoint through the dispatch to its reaction.
    connect(FEndpoint.get(), &TUdpEndpoint::datagramReceived, FHandler.get(), &TDatagramHandler::HandleDatagram);
    // Presence connects the handler signals it needs itself.
    FPresence->connectToHandler(*FHandler);
    connect(FHandler.get(), &TDatagramHandler::groupsReceived, this,
            [this](const TDatagram& datagram) { FGroups->onGroupsReceived(datagram.payload); });
    connect(FHandler.get(), &TDatagramHandler::dataReceived, FReceiver.get(), &TMessageReceiver::ShowReceivedMessage);

    TStatusBarPro* statusBar = ui.StatusBarMain;
    // Handler and presence both write to the same status bar, so the later text replaces the
    // earlier.
    connect(FHandler.get(), &TDatagramHandler::statusText, statusBar, &TStatusBarPro::showStatus);
    connect(FPresence.get(), &TPresence::statusText, statusBar, &TStatusBarPro::showStatus);
    // A missing audio output is said where the user looks, once.
    FPlatform.sound->setUnavailableReport([statusBar](const QString& text) { statusBar->showStatus(text); });
    // Group failures use showNotice rather than showStatus.
    FGroups->setFailureReport([statusBar](const QString& notice) { statusBar->showNotice(notice); });

    // The pane and the window follow the messages of this run.
    ui.RichEditMsg->follow(*FReceiver);
    connect(FReceiver.get(), &TMessageReceiver::messageViewRequested, &views, &TTrayViews::showMessageView);
    // Arrivals are told by the desktop's notifications, or by the tray.
    FNotices = std::make_unique<TArrivalNotices>(FPlatform.notifications.get(),
                                                 [&views](const QString& title) { return views.showTrayBalloon(title); });
    connect(FReceiver.get(), &TMessageReceiver::noticeRequested, FNotices.get(), &TArrivalNotices::notice);
    // Without a session monitor, setLocked is never called.
    if (FPlatform.sessionMonitor) {
        TArrivalNotices* notices = FNotices.get();
        // notices is the context object, so these connections end when the notices are destroyed.
        connect(FPlatform.sessionMonitor.get(), &TSessionMonitor::sessionLocked, notices,
                [notices] { notices->setLocked(true); });
        connect(FPlatform.sessionMonitor.get(), &TSessionMonitor::sessionUnlocked, notices,
                [notices] { notices->setLocked(false); });
    }
    connect(ui.SendMessage1, &QAction::triggered, &views, &TTrayViews::SendMessage1Click);

    logTargetChanges();
    ui.ComboBoxTarget->setTargetModel(FTargetList.get());

    connect(ui.Anmelden1, &QAction::triggered, FPresence.get(), &TPresence::Anmelden1Click);
    connect(ui.MenuItemLogin, &QAction::triggered, FPresence.get(), &TPresence::Anmelden1Click);
    // Both history menu items open the same history.
    for (QAction* history : {ui.Historyndern1, ui.Historyndern2})
        connect(history, &QAction::triggered, this, [this] { FLog->OpenHistory(); });
    for (QAction* clear : {ui.Einganglschen1, ui.Historylschen1})
        connect(clear, &QAction::triggered, this, [this] { FLog->ConfirmClearHistory(); });

    connect(ui.BitBtnSend, &QPushButton::clicked, this, [this] { FSender->BitBtnSendClick(); });
    connect(ui.BitBtnSendToAll, &QPushButton::clicked, this, [this] { FSender->BitBtnSendToAllClick(); });
    connect(ui.Nachrichterneutsenden1, &QAction::triggered, this, [this] { FSender->Nachrichterneutsenden1Click(); });
    connect(ui.MemoSend, &QPlainTextEdit::textChanged, this, [this] { FSender->MemoSendChange(); });
    connect(ui.ComboBoxTarget, &TTargetCombo::clicked, this, [this] { FFocusRule->ComboBoxTargetClick(); });
    connect(ui.ComboBoxTarget, &TTargetCombo::keyPressed, this, [this] { FFocusRule->ComboBoxTargetKeyDown(); });
    connect(ui.ComboBoxTarget, &TTargetCombo::selected, this, [this] { FFocusRule->ComboBoxTargetSelect(); });
    // LinkFinder::urlForOpening converts the clicked text before the desktop opens it.
    connect(ui.RichEditMsg, &TRichEditURL::OnURLClick, this,
            [this](QObject*, const QString& url) { FPlatform.desktop->openUrl(LinkFinder::urlForOpening(url)); });

    // The snippet hooks write into MemoSend and hide or show the window through the send view.
    FSnippetHooks = std::make_unique<TMainWindowSnippets>(
        *FSnippets, TMainWindowSnippets::TWindow{ui.MemoSend, [this] { FSendView.hideToTray(); },
                                                [this] { FSendView.showWindow(); }});
    connect(ui.extbausteine1, &QAction::triggered, FSnippetHooks.get(), &TMainWindowSnippets::extbausteine1Click);
    connect(ui.BitBtnTextbausteine, &QPushButton::clicked, FSnippetHooks.get(),
            &TMainWindowSnippets::BitBtnTextbausteineClick);
}

// Additions to and removals from the target list go to the logging category
// palavero.targets.
void TMainSubsystems::logTargetChanges() {
    // rowsInserted fires after the rows exist, so textAt can read them. Inserting two rows at 3
    // gives first=3 and last=4, which logs two lines. A row whose text find() cannot match logs an
    // empty address.
    connect(FTargetList.get(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        for (int row = first; row <= last; ++row) {
            const QByteArray text = FTargetList->textAt(row);
            const TPalaveroRemoteData* data = FTargetList->find(text, Qt::CaseSensitive);
            qCDebug(lcTargets).noquote() << "target added:" << Ansi::toUnicode(text)
                                         << (data ? QString::fromLatin1(data->FIPAddress) : QString());
        }
    });
    // rowsAboutToBeRemoved is used because the rows' texts are still readable then, and would be
    // gone after removal.
    connect(FTargetList.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row)
                    qCDebug(lcTargets).noquote() << "target removed:" << Ansi::toUnicode(FTargetList->textAt(row));
            });
}
