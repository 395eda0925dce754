#pragma once

#include "platform/BatchTaking.h"
#include "platform/DatagramSocket.h"

#include <thread>

// A Winsock UDP socket whose reader thread waits on two events, one that the
// socket sets when datagrams wait (WSAEventSelect) and one for the stop
// request, so that it costs nothing while nothing arrives, and moves the
// datagrams into the queue in batches.
struct TReadBatch;

class TWinsockDatagramSocket : public IDatagramSocket, private TBatchTaking<TWinsockDatagramSocket, TReadBatch> {
    friend TBatchTaking;

public:
    // Takes ownership of the bound socket (a SOCKET).
    TWinsockDatagramSocket(quintptr socket, int maxSize, TDatagramQueue& queue);
    ~TWinsockDatagramSocket() override;

    SendResult send(const QByteArray& bytes, const TIpAddress& to, quint16 port) override;
    int receiveBufferSize() const override;
    void takeWaiting() override;

    bool isReading() const { return FThread.joinable(); }

private:
    void read();
    bool takeBatch(TReadBatch& batch);

    const quintptr FSocket;
    const int FMaxSize;
    void* FReadable = nullptr; // the socket's event
    void* FStop = nullptr;
    TDatagramQueue& FQueue;
    std::thread FThread;
};
