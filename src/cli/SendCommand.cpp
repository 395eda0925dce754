/*
 * Carries out the send command. It takes the text from the argument or, failing that, from the
 * reader of standard input, and offers it to an already running instance. Only when no instance
 * takes it does it send the text itself over UDP through sendScripted. Errors are shown in message
 * boxes, and the result is an exit code: 0 when sent, 1 otherwise.
 */
#include "cli/SendCommand.h"
#include "net/Datagram.h"

#include "cli/ScriptText.h"
#include "core/Ansi.h"
#include "groups/GroupOps.h"
#include "messages/ScriptSend.h"
#include "net/UdpEndpoint.h"
#include "platform/MessageBoxes.h"
#include "platform/SingleInstance.h"
#include "platform/SystemInfo.h"
#include "startup/CommandLine.h"
#include "startup/DataDirectory.h"

TSendCommand::TSendCommand(const ISystemInfo& system, INetworkInfo& network, TSingleInstance& instance,
                           IMessageBoxes& boxes)
    : FSystem(system), FNetwork(network), FInstance(instance), FBoxes(boxes) {}

int TSendCommand::run(const TCommandLine& commandLine, const std::function<std::optional<QByteArray>()>& readInput) {
    const QByteArray recipient = Ansi::fromUnicode(commandLine.recipient);
    QByteArray text;
    // The argument wins over standard input. With neither, the text stays empty and is passed on
    // as it is.
    if (commandLine.text) {
        text = ScriptText::fromArgument(*commandLine.text);
    } else if (readInput) {
        const std::optional<QByteArray> input = readInput();
        // An empty result from the reader is reported as a text that is too long, and the command
        // ends with 1.
        if (!input) {
            FBoxes.show(QString::fromUtf16(Datagram::kTooLongText), IMessageBoxes::Icon::Error);
            return 1;
        }
        text = ScriptText::fromInput(*input);
    }

    // A reply means the running instance handled the message. Its outcome alone decides the exit
    // code, and no direct send is tried.
    if (const auto reply = FInstance.handOverMessage(recipient, text)) {
        if (!reply->sent)
            FBoxes.show(reply->error, IMessageBoxes::Icon::Error);
        return reply->sent ? 0 : 1;
    }
    return sendDirectly(recipient, text, commandLine.udpPort());
}

int TSendCommand::sendDirectly(const QByteArray& recipient, const QByteArray& text, quint16 port) {
    TUdpEndpoint endpoint(FNetwork, FBoxes);
    endpoint.configure(0);
    endpoint.setDestinationPort(port);

    const QString groupsFile = TDataDirectory::pathFor(FSystem.dataRoot()) + QStringLiteral("/PalaveroGroups.ini");
    TSendServices services;
    services.computerName = Ansi::fromUnicode(FSystem.computerName());
    services.groupMembers = [groupsFile](const QByteArray& group) { return groupMembersText(groupsFile, group); };
    // The endpoint is captured by reference. It lives until this method returns, which is after
    // sendScripted has finished with it.
    services.sendDatagram = [&endpoint](const QByteArray& host, const QByteArray& datagram) {
        return endpoint.SendDatagram(host, datagram);
    };
    services.sendRefusal = [&endpoint] { return endpoint.lastSendRefusal(); };
    const TScriptSendResult result = sendScripted(recipient, text, services);
    for (const QString& error : result.errors)
        FBoxes.show(error, IMessageBoxes::Icon::Error);
    return result.sent ? 0 : 1;
}
