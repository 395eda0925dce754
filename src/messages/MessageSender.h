#pragma once

#include "messages/MessageLog.h"
#include "messages/ScriptSend.h"
#include "messages/SendPlan.h"
#include "platform/MessageBoxes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class TMessageReceiver;

// What the sender needs from the main window: the editor, the recipient box,
// the status bar and the window itself.
class ISendView {
  public:
    virtual ~ISendView() = default;
    virtual QByteArray messageText() const = 0;   // MemoSend as Windows-1252
    virtual QByteArray recipientText() const = 0; // ComboBoxTarget's edit text as Windows-1252
    virtual void focusEditor() = 0;
    virtual void setStatusText(const QString& text) = 0; // status panel 0
    virtual void clearEditor() = 0;
    virtual void hideToTray() = 0;
    virtual void setMessageText(const QByteArray& text) = 0;
    virtual void setRecipientText(const QByteArray& text) = 0;
    virtual void showWindow() = 0;
};

// Composing and sending: the send button and the small handlers around the editor.
// Keeps the last send that had a recipient, for "Nachricht erneut senden".
class TMessageSender {
  public:
    // A successful send tells `receiver` that the messages shown are done with.
    TMessageSender(ISendView& view, TSendServices services, TMessageLog& log, IMessageBoxes& boxes,
                   TMessageReceiver& receiver);

    void BitBtnSendClick();             // "&Senden"
    void BitBtnSendToAllClick();        // "An &alle": recipient "*", sends nothing
    void Nachrichterneutsenden1Click(); // "Nachricht erneut senden": restores the last send
    void MemoSendChange();              // the editor changed: the status text is emptied

    // The message text of the last send that had a recipient, and that recipient
    // text with a group resolved to its members (Windows-1252).
    const QByteArray& lastMessage() const { return FLastMessage; }
    const QByteArray& lastTarget() const { return FLastTarget; }

    // The status texts of a send: "Nachricht gesendet: 42 Bytes", "Nachricht nicht
    // gesendet! 42 Bytes", and "Kein Empfänger ausgewählt."; statusTexts() the
    // longest of each.
    static QString sendStatusText(bool sent, qsizetype bytes);
    static QString noRecipientText();
    static QStringList statusTexts();

    // A message handed over by a script (palavero --send): logged as a sent entry
    // and sent by the same rules, without a box and without touching the window.
    TScriptSendResult sendFromScript(const QByteArray& recipient, const QByteArray& message);

  private:
    ISendView& FView;
    TSendServices FServices;
    TMessageLog& FLog;
    IMessageBoxes& FBoxes;
    TMessageReceiver& FReceiver;
    QByteArray FLastMessage;
    QByteArray FLastTarget;
};
