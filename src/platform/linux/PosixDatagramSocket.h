#pragma once

#include "platform/BatchTaking.h"
#include "platform/DatagramSocket.h"

#include <thread>

// A POSIX UDP socket whose reader thread waits in poll() on the socket and an
// eventfd (the stop request), so that it costs nothing while nothing arrives,
// and takes datagrams in batches with recvmmsg().
struct TReadBatch;

class TPosixDatagramSocket : public IDatagramSocket, private TBatchTaking<TPosixDatagramSocket, TReadBatch> {
    friend TBatchTaking;

public:
    // Takes ownership of the bound socket.
    TPosixDatagramSocket(int fd, int maxSize, TDatagramQueue& queue);
    ~TPosixDatagramSocket() override;

    SendResult send(const QByteArray& bytes, const TIpAddress& to, quint16 port) override;
    int receiveBufferSize() const override;
    void takeWaiting() override;

    bool isReading() const { return FThread.joinable(); }

private:
    void read();
    bool takeBatch(TReadBatch& batch);

    const int FFd;
    const int FMaxSize;
    int FStopFd = -1;
    TDatagramQueue& FQueue;
    std::thread FThread;
};
