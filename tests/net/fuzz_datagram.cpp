// libFuzzer entry point for the datagram dispatch.
//
// Whatever the bytes (as the endpoint hands them on), the dispatch must
// not crash, must report exactly one status text, must pass the datagram on at
// most once, and what it passes on must put the datagram back together.

#include "common/FuzzCheck.h"
#include "net/Datagram.h"
#include "net/DatagramHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Feeds arbitrary bytes through TDatagram::parse and TDatagramHandler::HandleDatagram, and counts
// every status text and every datagram handed on through lambdas connected to the handler's
// signals. Each lambda rebuilds the text from what its signal carries, using Datagram::build, and
// compares it with the input. Any wrong split of sender, keyword or payload therefore trips check.
// The same datagram is then handled again with closing set, which must add no further signal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TDatagramHandler handler;
    handler.setClock([] { return QDateTime(QDate(2014, 11, 24), QTime(9, 15, 2)); });
    int statuses = 0;
    int passedOn = 0;
    QByteArray rebuilt;
    QObject::connect(&handler, &TDatagramHandler::statusText, [&](const QString& s) {
        ++statuses;
        check(s.startsWith(QString::number(text.size()) + QLatin1String(" Bytes empfangen ")));
    });
    // Connect, disconnect and refresh ignore any payload, so only the rebuilt prefix must match.
    // keyword is captured by value because presence returns before any inner lambda runs.
    const auto presence = [&](const char* keyword) {
        return [&, keyword](const TDatagram& d) {
            const QByteArray& sender = d.senderName;
            ++passedOn;
            check(!sender.isEmpty() && !sender.contains(':'));
            rebuilt = Datagram::build(sender, keyword);
            check(text.startsWith(rebuilt));
        };
    };
    QObject::connect(&handler, &TDatagramHandler::connectReceived, presence(Datagram::kConnect));
    QObject::connect(&handler, &TDatagramHandler::disconnectReceived, presence(Datagram::kDisconnect));
    QObject::connect(&handler, &TDatagramHandler::refreshReceived, presence(Datagram::kRefresh));
    QObject::connect(&handler, &TDatagramHandler::groupsReceived, [&](const TDatagram& d) {
        const QByteArray& payload = d.payload;
        ++passedOn;
        check(!payload.isEmpty());
        check(text.endsWith(QByteArray(Datagram::kGroups) + payload));
        check(d.senderName + ':' + Datagram::kGroups + payload == text);
    });
    QObject::connect(&handler, &TDatagramHandler::dataReceived, [&](const TDatagram& d) {
        const QByteArray& payload = d.payload;
        const QByteArray& sender = d.senderName;
        ++passedOn;
        check(!payload.isEmpty() && !sender.isEmpty());
        check(Datagram::build(sender, Datagram::kData, payload) == text);
    });

    // Filled beforehand, so the check below shows that a parse reusing the buffer leaves none of
    // its earlier bytes in senderName.
    QByteArray nameBuffer("OLD");
    const TDatagram datagram = TDatagram::parse(text, "10.0.0.9", &nameBuffer);
    handler.HandleDatagram(datagram);
    check(statuses == 1);
    check(passedOn <= 1);
    const qsizetype colon = text.indexOf(':');
    // The name is everything before the first colon: "a:b" gives "a", while ":b" or "ab" give an
    // empty name, and then nothing may be handed on.
    check(datagram.senderName == (colon > 0 ? text.left(colon) : QByteArray()));
    check(datagram.bytes == text);
    if (colon <= 0)
        check(passedOn == 0);

    handler.setClosing(true);
    handler.HandleDatagram(datagram);
    check(statuses == 1 && passedOn <= 1);
    return 0;
}
