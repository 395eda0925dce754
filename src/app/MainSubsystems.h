#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class ILiveSettings;
class IMessageBoxes;
class IReceiveView;
class ISendView;
class TDatagramHandler;
class TFormMainUi;
class TGroupDistribution;
class TMessageLog;
class TMessageReceiver;
class TMessageSender;
class TArrivalNotices;
class TMainWindowSnippets;
class TSnippetStore;
class TPresence;
class TScreenSaverShortcut;
class TTargetFocusRule;
class TTargetList;
class TTrayViews;
class TUdpEndpoint;
struct TPlatform;

// The subsystems behind the main window, created and connected in one place:
// the target list, the UDP endpoint with the datagram dispatch, presence, the
// groups, the log, sending and receiving. The main window owns one of these;
// the status bar, the message pane and the window's views follow the
// subsystems directly.
class TMainSubsystems : public QObject {
    Q_OBJECT
public:
    struct TContext {
        TPlatform& platform;
        IMessageBoxes& boxes;
        const ILiveSettings& settings;
        QByteArray computerName;
        QString userName;
        quint16 port;
        ISendView& sendView;
        IReceiveView& receiveView;
        std::function<QString()> snippetFile;
    };

    explicit TMainSubsystems(const TContext& context);
    ~TMainSubsystems() override;

    // Connects the datagram path, the status texts, the message pane and the
    // views to the subsystems, and the controls and menu items that act on one.
    void wire(TFormMainUi& ui, TTrayViews& views);

    TTargetList& targetList() { return *FTargetList; }
    TUdpEndpoint& endpoint() { return *FEndpoint; }
    TDatagramHandler& handler() { return *FHandler; }
    TPresence& presence() { return *FPresence; }
    TGroupDistribution& groups() { return *FGroups; }
    TMessageLog& log() { return *FLog; }
    TMessageSender& sender() { return *FSender; }
    TMessageReceiver& receiver() { return *FReceiver; }
    TTargetFocusRule& focusRule() { return *FFocusRule; }
    TSnippetStore& snippets() { return *FSnippets; }
    TMainWindowSnippets& snippetHooks() { return *FSnippetHooks; }
    TScreenSaverShortcut& screenSaverShortcut() { return *FScreenSaverShortcut; }

private:
    void logTargetChanges();

    TPlatform& FPlatform;
    ISendView& FSendView;
    std::unique_ptr<TTargetList> FTargetList;
    std::unique_ptr<TUdpEndpoint> FEndpoint;
    std::unique_ptr<TDatagramHandler> FHandler;
    std::unique_ptr<TPresence> FPresence;
    std::unique_ptr<TGroupDistribution> FGroups;
    std::unique_ptr<TMessageLog> FLog;
    std::unique_ptr<TMessageReceiver> FReceiver;
    std::unique_ptr<TMessageSender> FSender;
    std::unique_ptr<TArrivalNotices> FNotices; // made by wire()
    std::unique_ptr<TTargetFocusRule> FFocusRule;
    std::unique_ptr<TSnippetStore> FSnippets;
    std::unique_ptr<TMainWindowSnippets> FSnippetHooks; // made by wire()
    std::unique_ptr<TScreenSaverShortcut> FScreenSaverShortcut;
};
