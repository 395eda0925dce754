#pragma once

#include <memory>
#include <mutex>

// How a socket's datagrams go into the queue, the same for every system:
// batch by batch, taken by the socket's reader thread when it wakes, or by
// takeWaiting() from the GUI thread while the reader waits its turn. A lock
// keeps the two in the order of arrival. `Socket` has
// `bool takeBatch(Batch&)`: one batch from the socket into the queue, false
// when there was no full batch.
template <class Socket, class Batch>
class TBatchTaking {
protected:
    // The reader's turn: batches until the socket holds no full one.
    void takeAll(Batch& batch) {
        for (;;) {
            const std::lock_guard lock(FTaking);
            if (!static_cast<Socket*>(this)->takeBatch(batch))
                return;
        }
    }

    // The GUI thread's turn; nothing when the reader is at it.
    void takeAllUnlessReading(int slotSize) {
        std::unique_lock lock(FTaking, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        if (!FHelperBatch)
            FHelperBatch = std::make_unique<Batch>(slotSize);
        while (static_cast<Socket*>(this)->takeBatch(*FHelperBatch)) {
        }
    }

private:
    std::mutex FTaking;
    std::unique_ptr<Batch> FHelperBatch; // the GUI thread's, made at its first use
};
