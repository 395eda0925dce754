/*
 * Runs the headless listener. The constructor chains endpoint, handler and presence like the main
 * window, but routes only data datagrams, to onData. onData turns each datagram into a JSON line
 * for the bounded output queue. stop() acts only after a successful start(): it withdraws presence
 * and closes the port, then drains the queue for at most kDrainMs and reports the lines that were
 * dropped.
 */
#include "cli/Listener.h"

#include "cli/OutputQueue.h"
#include "core/Ansi.h"
#include "net/DatagramHandler.h"
#include "net/Presence.h"
#include "net/TargetList.h"
#include "net/UdpEndpoint.h"
#include "platform/MessageBoxes.h"

namespace {

// Payload prefix of a continuation; jsonLine strips it from the text and adds "continuation": true
// instead.
const QByteArray kContinuation("KVPALAVEROPART");

// A JSON string: quotes, backslashes and control characters (C0, DEL and C1,
// which a terminal would obey) escaped, the rest as UTF-8.
QByteArray jsonString(const QString& text) {
    QByteArray out = "\"";
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) // C0, DEL and C1
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += QString(c).toUtf8();
        }
    }
    return out + '"';
}

} // namespace

TListener::TListener(const QByteArray& computerName, INetworkInfo& network, IMessageBoxes& boxes,
                     std::FILE* output, QObject* parent)
    : QObject(parent), FBoxes(boxes), FOutput(std::make_unique<TOutputQueue>(fileno(output), kOutputCapacity)),
      FTargets(std::make_unique<TTargetList>(computerName)),
      FEndpoint(std::make_unique<TUdpEndpoint>(network, boxes)), FHandler(std::make_unique<TDatagramHandler>()),
      FPresence(std::make_unique<TPresence>(computerName, QString(), *FEndpoint, *FTargets, boxes)) {
    connect(FEndpoint.get(), &TUdpEndpoint::datagramReceived, FHandler.get(), &TDatagramHandler::HandleDatagram);
    FPresence->connectToHandler(*FHandler);
    connect(FHandler.get(), &TDatagramHandler::dataReceived, this, &TListener::onData);
}

TListener::~TListener() = default;

void TListener::setNetworkChanges(TNetworkChanges* changes) {
    FPresence->networkWatch().setChangeSource(changes);
}

bool TListener::start(quint16 port) {
    // The destination port is set before presence starts, so the first announcement already goes
    // to it.
    FEndpoint->setDestinationPort(port);
    FStarted = FPresence->TimerStartUdpTimer(port);
    // The loneliness timer runs only when the port opened.
    if (FStarted)
        FPresence->startLonelinessTimer();
    return FStarted;
}

void TListener::stop() {
    // The FStarted guard makes stop() a no-op before a successful start and on a second call.
    if (!FStarted)
        return;
    FStarted = false;
    // The handler is marked closing before the disconnect is sent and the port closed.
    FHandler->setClosing(true);
    FPresence->lonelinessTimer().stop();
    FPresence->networkWatch().stop();
    FPresence->SendDisconnect();
    FEndpoint->close();
    // A reader that keeps up gets the rest; one that does not read holds up nothing.
    FOutput->drain(kDrainMs);
    if (const quint64 dropped = FOutput->dropped())
        FBoxes.show(QStringLiteral("%1 empfangene Nachrichten nicht ausgegeben: die Ausgabe wurde nicht gelesen.")
                        .arg(dropped));
}

QByteArray TListener::jsonLine(const QByteArray& sender, const QByteArray& address, const QDateTime& time,
                               const QByteArray& payload) {
    const bool continuation = payload.startsWith(kContinuation);
    const QByteArray text = continuation ? payload.mid(kContinuation.size()) : payload;
    // Keeps the same instant but fixes its UTC offset, so the ISO text carries it, for example a
    // +02:00 suffix at UTC+2.
    const QDateTime stamp = time.toOffsetFromUtc(time.offsetFromUtc());
    QByteArray line = "{\"from\": " + jsonString(Ansi::toUnicode(sender)) +
                      ", \"address\": " + jsonString(QString::fromLatin1(address)) +
                      ", \"time\": " + jsonString(stamp.toString(Qt::ISODate)) +
                      ", \"text\": " + jsonString(Ansi::toUnicode(text));
    if (continuation)
        line += ", \"continuation\": true";
    return line + '}';
}

void TListener::onData(const TDatagram& datagram) {
    // A test can set FClock to fix the time.
    const QDateTime now = FClock ? FClock() : QDateTime::currentDateTime();
    const QByteArray line = jsonLine(datagram.senderName, datagram.source, now, datagram.payload) + '\n';
    // Said once, at the first message that is lost; the count follows at the end.
    if (!FOutput->push(line) && FOutput->dropped() == 1)
        FBoxes.show(QStringLiteral("Die Ausgabe wird nicht gelesen: empfangene Nachrichten gehen verloren, "
                                   "bis sie wieder gelesen wird."));
}
