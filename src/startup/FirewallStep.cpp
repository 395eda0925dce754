/*
 * Routes the firewall's own reports to message boxes only while the probe and the add run, then
 * detaches them again.
 */
#include "startup/FirewallStep.h"

#include "platform/Firewall.h"
#include "platform/MessageBoxes.h"

#include <QString>

void TFirewallStep::run(IFirewall& firewall, IMessageBoxes& boxes) {
    firewall.setMessageReport([&boxes](const QString& text) { boxes.show(text); });
    try {
        if (firewall.probeException() != IFirewall::kOk)
            firewall.addException();
    } catch (...) {
        boxes.show(QStringLiteral("Probleme mit Lesen oder Setzen der Firewalleinstellungen."),
                   IMessageBoxes::Icon::Error);
    }
    // The lambda holds boxes by reference, so it is cleared here and never called once run has
    // returned.
    firewall.setMessageReport({});
}
