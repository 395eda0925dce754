/*
 * Sends a typed message and handles the send-related commands of the main window. BitBtnSendClick
 * logs the message, resolves the recipient into hosts through planSend and the injected services,
 * builds one datagram, and sends it to each host. A successful send clears the editor, empties the
 * receiver's pending text and puts the window into the tray. The last message and target are kept
 * so they can be sent again, and the status line texts are built by static helpers.
 */
#include "messages/MessageSender.h"

#include "messages/MessageReceiver.h"
#include "net/Datagram.h"

namespace {
const QByteArray kInfoWord("PALAVEROINFO");
} // namespace

TMessageSender::TMessageSender(ISendView& view, TSendServices services, TMessageLog& log,
                               IMessageBoxes& boxes, TMessageReceiver& receiver)
    : FView(view), FServices(std::move(services)), FLog(log), FBoxes(boxes), FReceiver(receiver) {}

// The focus returns to the editor first, so it is there whether the send succeeds, finds no
// recipient or fails.
void TMessageSender::BitBtnSendClick() {
    FView.focusEditor();

    const QByteArray message = FView.messageText();
    const QByteArray typedRecipient = FView.recipientText();

    // The info word only adds a box with the snippet file and log path; the text is still logged
    // and sent like any message.
    if (message == kInfoWord) {
        const QString snippets = FServices.snippetFile ? FServices.snippetFile() : QString();
        FBoxes.show(QStringLiteral("Textbausteine: ") + snippets + QStringLiteral("\r\nLog: ") +
                        FLog.LogFilePath() + QStringLiteral("\r\n"),
                    IMessageBoxes::Icon::Information);
    }

    // The entry is logged before the recipient is resolved, and a throw while logging is swallowed
    // so the send still goes ahead.
    try {
        FLog.AppendToLog(TMessageLog::sentEntry(typedRecipient, FLog.timestampText(), message));
    } catch (...) {
    }

    const TSendPlan plan = planSend(typedRecipient, FServices);
    if (plan.recipient.isEmpty()) {
        FView.setStatusText(noRecipientText());
        return;
    }

    // These are stored only once a recipient is known, so a send without a recipient leaves the
    // previous resend target in place.
    FLastMessage = message;
    FLastTarget = plan.recipient;

    if (plan.groupUnreachable)
        FBoxes.show(QStringLiteral("Alle Computer der ausgewählten Gruppe sind derzeit nicht erreichbar."));

    // The datagram is built once and every host gets the same bytes. The status line is rewritten
    // for each host, so the last host's result is the one left showing.
    const QByteArray datagram = Datagram::build(FServices.computerName, Datagram::kData, message);
    for (const QByteArray& host : plan.hosts) {
        const bool sent = FServices.sendDatagram && FServices.sendDatagram(host, datagram);
        FView.setStatusText(sendStatusText(sent, datagram.size()));
        // A refusal reason is asked for only after a failed send, and an empty reason shows no
        // box.
        if (!sent && FServices.sendRefusal) {
            if (const QString reason = FServices.sendRefusal(); !reason.isEmpty())
                FBoxes.show(sendFailureText(host, reason));
        }
        if (sent) {
            FView.clearEditor();
            FReceiver.clearPending();
            FView.hideToTray();
        }
    }
}

// For example, sent with 120 bytes gives "Nachricht gesendet: 120 Bytes".
QString TMessageSender::sendStatusText(bool sent, qsizetype bytes) {
    return (sent ? QStringLiteral("Nachricht gesendet: ") : QStringLiteral("Nachricht nicht gesendet! ")) +
           QString::number(bytes) + QStringLiteral(" Bytes");
}

// Lists every status line form, with the largest text size as the byte count.
QStringList TMessageSender::statusTexts() {
    return {noRecipientText(), sendStatusText(true, Datagram::kMaxTextSize), sendStatusText(false, Datagram::kMaxTextSize)};
}

QString TMessageSender::noRecipientText() {
    return QStringLiteral("Kein Empfänger ausgewählt.");
}

TScriptSendResult TMessageSender::sendFromScript(const QByteArray& recipient, const QByteArray& message) {
    // An empty message is not logged but is still handed to sendScripted.
    if (!message.isEmpty()) {
        try {
            FLog.AppendToLog(TMessageLog::sentEntry(recipient, FLog.timestampText(), message));
        } catch (...) {
        }
    }
    return sendScripted(recipient, message, FServices);
}

void TMessageSender::BitBtnSendToAllClick() {
    FView.setRecipientText(QByteArray("*"));
}

// This only restores the last message and target into the view and shows the window; nothing is
// sent until the user sends it.
void TMessageSender::Nachrichterneutsenden1Click() {
    FView.setMessageText(FLastMessage);
    FView.setRecipientText(FLastTarget);
    FView.showWindow();
    FView.focusEditor();
}

void TMessageSender::MemoSendChange() {
    FView.setStatusText(QString());
}
