/*
 * Checks a script's message in the order the window does: empty text, datagram size, recipient and
 * reachable group. It then sends one datagram to each planned host and collects a German failure
 * line for each host that did not take it.
 */
#include "messages/ScriptSend.h"

#include "net/Datagram.h"
#include "net/HostName.h"

namespace {

TScriptSendResult refused(const QString& reason) {
    return {false, {reason}};
}

} // namespace

TScriptSendResult sendScripted(const QByteArray& recipient, const QByteArray& message,
                               const TSendServices& services) {
    if (message.isEmpty())
        return refused(QStringLiteral("Die Nachricht ist leer."));
    // The size limit applies to the whole datagram, sender name and keyword included.
    const QByteArray datagram = Datagram::build(services.computerName, Datagram::kData, message);
    if (datagram.size() > Datagram::kMaxTextSize)
        return refused(QString::fromUtf16(Datagram::kTooLongText));

    const TSendPlan plan = planSend(recipient, services);
    if (plan.recipient.isEmpty())
        return refused(QStringLiteral("Kein Empfänger ausgewählt."));
    if (plan.groupUnreachable)
        return refused(QStringLiteral("Alle Computer der ausgewählten Gruppe sind derzeit nicht erreichbar."));

    TScriptSendResult result;
    for (const QByteArray& host : plan.hosts) {
        // An unset sendDatagram counts as a failure for every host.
        if (services.sendDatagram && services.sendDatagram(host, datagram))
            continue;
        QString reason = services.sendRefusal ? services.sendRefusal() : QString();
        if (reason.isEmpty())
            reason = HostName::isKnown(host) ? QStringLiteral("kein Netz erreichbar")
                                             : QStringLiteral("unbekannter Empfänger");
        result.errors << sendFailureText(host, reason);
    }
    // Sent only with at least one host and no failure. A recipient that plans no host is reported
    // like a missing one.
    result.sent = result.errors.isEmpty() && !plan.hosts.isEmpty();
    if (plan.hosts.isEmpty())
        result.errors << QStringLiteral("Kein Empfänger ausgewählt.");
    return result;
}
