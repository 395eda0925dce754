#include "net/DatagramHandler.h"

#include "core/Timestamp.h"

#include <QCoreApplication>

TDatagramHandler::TDatagramHandler(QObject* parent) : QObject(parent) {}

void TDatagramHandler::setClock(std::function<QDateTime()> clock) {
    FClock = std::move(clock);
}

QString TDatagramHandler::receivedStatus(qsizetype bytes) const {
    QString time;
    if (FClock) {
        time = Timestamp::text(FClock());
    } else {
        // Local time changes only on whole seconds, so the text of this second
        // stays right for every datagram within it.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        const QLocale locale;
        if (second != FCachedSecond || locale != FCachedLocale) {
            FCachedTime = Timestamp::text(QDateTime::fromSecsSinceEpoch(second));
            FCachedSecond = second;
            FCachedLocale = locale;
            FCachedStatusBytes = -1;
        }
        // A burst of datagrams of one size within one second shares one text.
        if (bytes != FCachedStatusBytes) {
            FCachedStatus = receivedStatusText(bytes, FCachedTime);
            FCachedStatusBytes = bytes;
        }
        return FCachedStatus;
    }
    return receivedStatusText(bytes, time);
}

QString TDatagramHandler::receivedStatusText(qsizetype bytes, const QString& time) {
    return QString::number(bytes) + QLatin1String(" Bytes empfangen ") + time;
}

void TDatagramHandler::HandleDatagram(const TDatagram& datagram) {
    if (FClosing)
        return;
    Q_EMIT statusText(receivedStatus(datagram.bytes.size()));
    if (!TDatagram::isComputerName(datagram.senderName))
        return;

    // A reaction below may let events run, and a nested datagram be handled:
    // each has its own value.
    switch (datagram.kind) {
    case TDatagram::Kind::Connect:
        Q_EMIT connectReceived(datagram);
        break;
    case TDatagram::Kind::Disconnect:
        Q_EMIT disconnectReceived(datagram);
        break;
    case TDatagram::Kind::Refresh:
        Q_EMIT refreshReceived(datagram);
        break;
    case TDatagram::Kind::Groups:
        if (datagram.payload.isEmpty())
            return;
        Q_EMIT groupsReceived(datagram);
        QCoreApplication::processEvents();
        break;
    case TDatagram::Kind::Data:
        if (datagram.payload.isEmpty())
            return;
        Q_EMIT dataReceived(datagram);
        QCoreApplication::processEvents();
        break;
    case TDatagram::Kind::Unknown:
        break;
    }
}
