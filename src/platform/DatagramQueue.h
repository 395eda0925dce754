#pragma once

#include "platform/IpAddress.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

#include <deque>
#include <vector>

// One datagram as a reader took it from the socket.
struct TReceivedDatagram {
    QByteArray bytes;
    TIpAddress sender;
};

// Datagrams moved off the sockets by reader threads, waiting for the GUI
// thread, bounded by the memory they take rather than by their number. What
// does not fit is dropped and counted. Readers append from their own threads;
// the consumer takes on its thread.
//
// Each sender's datagrams wait in a lane of their own, in arrival order, and
// take() serves the lanes in turn, one datagram each: a computer that floods
// the port delays every other one by one datagram at most. One lane holds at
// most a share of the limit, so that one sender cannot fill the queue; past
// its share a sender's newest datagrams are dropped.
class TDatagramQueue : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype kDefaultLimit = 32 * 1024 * 1024;
    // The bookkeeping of one queued datagram, charged beside its bytes.
    static constexpr qsizetype kOverhead = 64;
    // The bookkeeping of one sender with datagrams waiting.
    static constexpr qsizetype kLaneOverhead = 256;

    // laneLimitBytes 0: a quarter of the limit.
    explicit TDatagramQueue(qsizetype limitBytes = kDefaultLimit, qsizetype laneLimitBytes = 0,
                            QObject* parent = nullptr);

    // Datagrams from these senders (the computer's own addresses, whose
    // broadcasts come back) are left out before they take room. Thread-safe.
    void setIgnoredSenders(const QList<TIpAddress>& senders);

    // Appends the datagrams in order and empties the batch. Thread-safe.
    void append(std::vector<TReceivedDatagram>& batch);
    // The oldest datagram of the sender whose turn it is; false when the
    // queue is empty. Thread-safe.
    bool take(TReceivedDatagram& out);
    void clear();

    qsizetype size() const;
    qsizetype bytes() const;
    qsizetype limit() const { return FLimit; }
    qsizetype laneLimit() const { return FLaneLimit; }
    // Datagrams dropped because the queue or the sender's share was full, since it was made.
    quint64 dropped() const;
    // The most bytes queued at once since the last call.
    qsizetype takePeakBytes();

  Q_SIGNALS:
    // Emitted (from the appending thread) when datagrams wait and the consumer
    // has not been told yet: once after each time take() found the queue empty.
    void arrived();

  private:
    struct TLane {
        QList<TReceivedDatagram> items;
        qsizetype bytes = 0;
    };

    const qsizetype FLimit;
    const qsizetype FLaneLimit;
    mutable QMutex FMutex;
    QHash<TIpAddress, TLane> FLanes;
    std::deque<TIpAddress> FTurns; // the senders with datagrams waiting, in the order they are served
    QList<TIpAddress> FIgnored;
    qsizetype FCount = 0;
    qsizetype FBytes = 0;
    qsizetype FPeakBytes = 0;
    quint64 FDropped = 0;
    bool FAnnounced = false;
};
