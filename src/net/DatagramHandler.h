#pragma once

#include "net/Datagram.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>

#include <functional>

// Tells every received datagram in the status bar and passes it on as a signal
// per kind. Runs on the GUI thread; may be entered again from inside a groups
// or data reaction, since those let pending events run.
class TDatagramHandler : public QObject {
    Q_OBJECT
  public:
    explicit TDatagramHandler(QObject* parent = nullptr);

    // One datagram from another computer. Those whose sender name cannot be a
    // computer name are told in the status bar and go no further.
    void HandleDatagram(const TDatagram& datagram);

    // "12 Bytes empfangen " + time; the longest is that of the largest datagram.
    static QString receivedStatusText(qsizetype bytes, const QString& time);

    // While set (the program is ending) datagrams are ignored entirely.
    void setClosing(bool closing) { FClosing = closing; }
    bool closing() const { return FClosing; }

    // The clock of the status text; the current local time unless a test sets another.
    void setClock(std::function<QDateTime()> clock);

  Q_SIGNALS:
    // "12 Bytes empfangen 24.11.2014 09:15:02", for every datagram handled.
    void statusText(const QString& text);
    void connectReceived(const TDatagram& datagram);
    void disconnectReceived(const TDatagram& datagram);
    void refreshReceived(const TDatagram& datagram);
    void groupsReceived(const TDatagram& datagram); // non-empty payloads only
    void dataReceived(const TDatagram& datagram);   // non-empty payloads only

  private:
    QString receivedStatus(qsizetype bytes) const;

    bool FClosing = false;
    std::function<QDateTime()> FClock; // empty: the current local time
    // The time text of the current second for the current default locale: a
    // burst of datagrams formats (and looks up the local time zone) once.
    mutable qint64 FCachedSecond = -1;
    mutable QLocale FCachedLocale;
    mutable QString FCachedTime;
    mutable qsizetype FCachedStatusBytes = -1;
    mutable QString FCachedStatus;
};
