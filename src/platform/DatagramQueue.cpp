/*
 * Keeps received datagrams in one lane per sender under one mutex, charging each datagram its
 * bytes plus a fixed overhead so that the limits bound memory. Reader threads call append(), which
 * skips ignored senders, drops and counts what would pass a limit, and signals arrived(). The
 * consumer calls take(), which rotates through FTurns one datagram per sender. Only a take() that
 * finds the queue empty resets the announcement, so the consumer must take until it gets false.
 */
#include "platform/DatagramQueue.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {
qsizetype cost(const TReceivedDatagram& datagram) {
    return datagram.bytes.size() + TDatagramQueue::kOverhead;
}
} // namespace

TDatagramQueue::TDatagramQueue(qsizetype limitBytes, qsizetype laneLimitBytes, QObject* parent)
    : QObject(parent), FLimit(limitBytes), FLaneLimit(laneLimitBytes > 0 ? laneLimitBytes : limitBytes / 4) {}

void TDatagramQueue::setIgnoredSenders(const QList<TIpAddress>& senders) {
    QMutexLocker lock(&FMutex);
    FIgnored = senders;
}

void TDatagramQueue::append(std::vector<TReceivedDatagram>& batch) {
    bool announce = false;
    {
        QMutexLocker lock(&FMutex);
        for (TReceivedDatagram& datagram : batch) {
            if (FIgnored.contains(datagram.sender))
                continue;
            const qsizetype c = cost(datagram);
            auto lane = FLanes.find(datagram.sender);
            const bool newLane = lane == FLanes.end();
            const qsizetype laneBytes = newLane ? kLaneOverhead : lane->bytes;
            // A new sender is also charged its lane's 256 bytes, so a 100-byte first datagram
            // needs 164 + 256 = 420 bytes of room.
            if (laneBytes + c > FLaneLimit || FBytes + c + (newLane ? kLaneOverhead : 0) > FLimit) {
                ++FDropped;
                continue;
            }
            if (newLane) {
                FTurns.push_back(datagram.sender);
                lane = FLanes.insert(datagram.sender, TLane{{}, kLaneOverhead});
                FBytes += kLaneOverhead;
            }
            lane->bytes += c;
            lane->items.append(std::move(datagram));
            FBytes += c;
            ++FCount;
        }
        FPeakBytes = std::max(FPeakBytes, FBytes);
        if (!FAnnounced && FCount > 0)
            announce = FAnnounced = true;
    }
    // The signal is emitted after the lock is released.
    batch.clear();
    if (announce)
        Q_EMIT arrived();
}

bool TDatagramQueue::take(TReceivedDatagram& out) {
    QMutexLocker lock(&FMutex);
    if (FTurns.empty()) {
        FAnnounced = false;
        return false;
    }
    const TIpAddress sender = std::move(FTurns.front());
    FTurns.pop_front();
    const auto lane = FLanes.find(sender);
    // The lane exists and is not empty, because each sender sits in FTurns once for as long as its
    // lane holds datagrams.
    out = lane->items.takeFirst();
    const qsizetype c = cost(out);
    lane->bytes -= c;
    FBytes -= c;
    --FCount;
    if (lane->items.isEmpty()) {
        // Once the last datagram is taken, lane->bytes holds only the 256 of kLaneOverhead.
        FBytes -= lane->bytes; // the lane's own bookkeeping
        FLanes.erase(lane);
    } else {
        FTurns.push_back(sender);
    }
    return true;
}

qsizetype TDatagramQueue::takePeakBytes() {
    QMutexLocker lock(&FMutex);
    return std::exchange(FPeakBytes, FBytes);
}

void TDatagramQueue::clear() {
    // FDropped and FPeakBytes survive a clear.
    QMutexLocker lock(&FMutex);
    FLanes.clear();
    FTurns.clear();
    FCount = 0;
    FBytes = 0;
    FAnnounced = false;
}

qsizetype TDatagramQueue::size() const {
    QMutexLocker lock(&FMutex);
    return FCount;
}

qsizetype TDatagramQueue::bytes() const {
    QMutexLocker lock(&FMutex);
    return FBytes;
}

quint64 TDatagramQueue::dropped() const {
    QMutexLocker lock(&FMutex);
    return FDropped;
}
