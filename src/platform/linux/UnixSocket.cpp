/*
 * Local stream sockets on Linux. The client is blocking in style, with every wait bounded by poll
 * and a deadline. The server accepts without blocking, and Qt socket notifiers drive the
 * connections it accepts. Both sides use SO_PEERCRED to check that the peer runs as this process's
 * effective user. The server counts open connections and pauses its notifier at the limit; each
 * connection's closed() lowers the count and resumes accepting. A connection gathers input up to
 * its read limit. stopReading() switches it to answering, writeAndClose() sends the answer, and on
 * close the connection deletes itself.
 */
#include "platform/linux/UnixSocket.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcUnixSocket, "palavero.platform.instance", QtInfoMsg)

// Connections waiting to be accepted.
constexpr int kBacklog = 50;
// How long to wait for a listener whose queue of connections is full, and for
// descriptors to become free again, before trying once more.
constexpr int kRetryMs = 10;
constexpr int kOutOfDescriptorsRetryMs = 100;

// Decodes strerror's message with the locale's 8-bit codec; used only for log lines and
// errorString().
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether the process at the other end of the connected socket runs as this
// process's user (its credentials when it connected or listened).
bool isOwnUsersPeer(int fd) {
    // Zero-initialized, and the size must equal a whole ucred, so a failed or short getsockopt
    // answer never counts as this user.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

} // namespace

std::optional<sockaddr_un> unixSocketAddress(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Refuses an empty path, a path with an embedded zero that would cut the name short, and a
    // path that leaves no room for the closing zero, which the zeroed address supplies. Example: a
    // 107-byte name fits in the 108-byte sun_path, but a 108-byte name does not.
    if (native.isEmpty() || native.size() >= qsizetype(sizeof address.sun_path) || native.contains('\0'))
        return std::nullopt;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    return address;
}

// --- TUnixClient -----------------------------------------------------------

TUnixClient::~TUnixClient() {
    close();
}

void TUnixClient::close() {
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
}

TUnixClient::TConnect TUnixClient::connectTo(const QString& path, int timeoutMs) {
    // Any earlier socket is closed first, so the same client can connect again.
    close();
    const std::optional<sockaddr_un> address = unixSocketAddress(path);
    if (!address)
        return TConnect::NotFound;
    // Only a socket of the user's own, with a process of the user's own behind it.
    struct stat st {};
    // lstat does not follow a symbolic link. When no file exists, the check is skipped and connect
    // reports ENOENT, which becomes NotFound.
    if (::lstat(address->sun_path, &st) == 0 && (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()))
        return TConnect::Foreign;
    // Non-blocking, so a listener with a full backlog makes connect fail with EAGAIN instead of
    // hanging; the retries below are bounded by the deadline.
    FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FFd < 0)
        return TConnect::Failed;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Even a successful connect is dropped unless the peer's credentials show this effective
        // user.
        if (::connect(FFd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            if (isOwnUsersPeer(FFd))
                return TConnect::Connected;
            qCDebug(lcUnixSocket) << "not talking to another user's process at" << path;
            close();
            return TConnect::Foreign;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        // Sleeps at most kRetryMs at a time and never past the deadline. Example: with 25 ms left,
        // it retries after 10, 10 and then 5 ms.
        if (error == EAGAIN && !deadline.hasExpired()) {
            // The listener's queue is full: it runs but is busy.
            ::poll(nullptr, 0, int(std::min<qint64>(kRetryMs, deadline.remainingTime())));
            continue;
        }
        // Every failure closes the socket, so FFd is -1 again. An EAGAIN that gets here means the
        // deadline has passed.
        close();
        switch (error) {
        case EAGAIN:
            return TConnect::TimedOut;
        case ENOENT:
            return TConnect::NotFound;
        case ECONNREFUSED:
            return TConnect::Refused;
        default:
            return TConnect::Failed;
        }
    }
}

// Repeats a poll that a signal interrupted, with only the time left on the same deadline, so
// interruptions never lengthen the total wait.
bool TUnixClient::wait(short events, QDeadlineTimer deadline) const {
    pollfd entry{FFd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true; // also on a hang-up or error, which the next call reports
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Partial sends advance done until every byte is out. MSG_NOSIGNAL makes a vanished peer an EPIPE
// error instead of SIGPIPE. Each stall gets a fresh timeoutMs, so the limit applies per stall, not
// to the whole write.
bool TUnixClient::write(const QByteArray& bytes, int timeoutMs) {
    if (FFd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(FFd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (sent >= 0) {
            done += sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || !wait(POLLOUT, QDeadlineTimer(timeoutMs)))
            return false;
    }
    return true;
}

// Appends to data without clearing it. The size check follows the append, so on a false return
// data can exceed maxBytes by up to one 4096-byte chunk.
bool TUnixClient::readToEnd(QByteArray& data, int timeoutMs, qsizetype maxBytes) {
    if (FFd < 0)
        return false;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(FFd, chunk, sizeof chunk, 0);
        if (got > 0) {
            data.append(chunk, got);
            if (data.size() > maxBytes)
                return false;
            continue;
        }
        // recv returning 0 is the peer's orderly close and the only successful way out of the
        // loop.
        if (got == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || !wait(POLLIN, QDeadlineTimer(timeoutMs)))
            return false;
    }
}

// --- TUnixConnection -------------------------------------------------------

TUnixConnection::TUnixConnection(int fd, qsizetype readLimit, int idleMs, QObject* parent)
    : QObject(parent), FFd(fd), FReadLimit(readLimit),
      FReadNotifier(new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this)),
      FWriteNotifier(new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this)), FIdle(new QTimer(this)) {
    // Stays off until a send would block; left on, a writable socket would fire it constantly.
    FWriteNotifier->setEnabled(false);
    connect(FReadNotifier, &QSocketNotifier::activated, this, &TUnixConnection::onReadable);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, &TUnixConnection::onWritable);
    // Starts at construction and restarts whenever a write stalls, so it limits both a silent peer
    // and a slow reader.
    FIdle->setSingleShot(true);
    FIdle->setInterval(idleMs);
    connect(FIdle, &QTimer::timeout, this, [this] {
        qCDebug(lcUnixSocket) << "closing a connection that did not finish in time";
        abort();
    });
    FIdle->start();
}

TUnixConnection::~TUnixConnection() {
    if (FFd >= 0)
        ::close(FFd);
}

// Removes up to size bytes from the front; a size beyond what is held returns everything.
QByteArray TUnixConnection::take(qsizetype size) {
    const QByteArray part = FReceived.left(size);
    FReceived.remove(0, part.size());
    return part;
}

void TUnixConnection::stopReading() {
    FReadNotifier->setEnabled(false);
    FIdle->stop();
}

void TUnixConnection::onReadable() {
    bool ended = false;
    const qsizetype before = FReceived.size();
    char chunk[16384];
    // Reads until the limit, EAGAIN, end of stream or an error. room never exceeds what is left
    // below FReadLimit, so FReceived never grows past it. Example: with a limit of 20000 and 16384
    // bytes held, the next recv asks for 3616.
    while (FReceived.size() < FReadLimit) {
        const size_t room = size_t(std::min<qsizetype>(qsizetype(sizeof chunk), FReadLimit - FReceived.size()));
        const ssize_t got = ::recv(FFd, chunk, room, 0);
        if (got > 0) {
            FReceived.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A close by the peer (got == 0) or any error except EAGAIN marks the connection as ended.
        ended = !(got < 0 && errno == EAGAIN); // closed by the peer, or broken
        break;
    }
    // Full: whoever reads decides before more is taken.
    if (FReceived.size() >= FReadLimit)
        FReadNotifier->setEnabled(false);
    // Emitted only for new bytes and before the possible close. A slot that calls stopReading()
    // disables the notifier, and that keeps the connection open for its answer.
    if (FReceived.size() > before)
        Q_EMIT readyRead();
    // Unless a request is being answered, a connection the peer has left is done.
    if (ended && FFd >= 0 && FReadNotifier->isEnabled())
        close();
}

// Reading stops first, so later input fires neither onReadable nor the idle close. onWritable then
// either finishes the send at once or arms the write notifier.
void TUnixConnection::writeAndClose(const QByteArray& bytes) {
    if (FFd < 0)
        return;
    stopReading();
    FPending += bytes;
    onWritable();
}

// Sends as much of FPending as the socket takes. Leaving the loop, whether everything went out or
// the peer failed, closes the connection.
void TUnixConnection::onWritable() {
    while (!FPending.isEmpty()) {
        const ssize_t sent = ::send(FFd, FPending.constData(), size_t(FPending.size()), MSG_NOSIGNAL);
        if (sent >= 0) {
            FPending.remove(0, sent);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            // The peer reads slowly: go on when it has, within the idle time.
            FWriteNotifier->setEnabled(true);
            FIdle->start();
            return;
        }
        qCDebug(lcUnixSocket) << "the peer left before the answer was written:" << errorText(errno);
        break;
    }
    close();
}

void TUnixConnection::abort() {
    FPending.clear();
    close();
}

// A second call does nothing because FFd is then -1. closed() lets the server lower its count, and
// deleteLater means the object must not be used once control returns to the event loop.
void TUnixConnection::close() {
    if (FFd < 0)
        return;
    FReadNotifier->setEnabled(false);
    FWriteNotifier->setEnabled(false);
    FIdle->stop();
    ::close(FFd);
    FFd = -1;
    Q_EMIT closed();
    deleteLater();
}

// --- TUnixServer -----------------------------------------------------------

TUnixServer::TUnixServer(qsizetype readLimit, int idleMs, int maxConnections, QObject* parent)
    : QObject(parent), FReadLimit(readLimit), FIdleMs(idleMs), FMaxConnections(maxConnections) {}

// Only a server that listened owns a descriptor and a socket file. The file is removed so that a
// later listen on the same path can bind.
TUnixServer::~TUnixServer() {
    if (FFd < 0)
        return;
    delete FNotifier;
    ::close(FFd);
    QFile::remove(FPath);
}

// Binds, restricts the file to its owner, then listens. A failure after bind closes the descriptor
// and unlinks the file that bind created. FError keeps the reason for errorString().
TUnixServer::TListen TUnixServer::listen(const QString& path) {
    const std::optional<sockaddr_un> address = unixSocketAddress(path);
    if (!address) {
        FError = QStringLiteral("the path is too long for a local socket");
        return TListen::PathTooLong;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        FError = errorText(errno);
        return TListen::Failed;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        const int error = errno;
        ::close(fd);
        FError = errorText(error);
        // EADDRINUSE, meaning a file already exists at the path, is reported apart as
        // AddressInUse.
        return error == EADDRINUSE ? TListen::AddressInUse : TListen::Failed;
    }
    // The user only (rwx------), set before anyone can connect.
    if (::chmod(address->sun_path, S_IRWXU) != 0 || ::listen(fd, kBacklog) != 0) {
        FError = errorText(errno);
        ::close(fd);
        ::unlink(address->sun_path);
        return TListen::Failed;
    }
    FFd = fd;
    FPath = path;
    // The notifier exists only after a successful listen; resumeAccepting checks for it.
    FNotifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TUnixServer::onAcceptable);
    return TListen::Listening;
}

void TUnixServer::onAcceptable() {
    // Accepts until the queue is empty or the limit is reached. A connection of another user is
    // closed at once and is not counted.
    while (FConnections < FMaxConnections) {
        const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            if (!isOwnUsersPeer(fd)) {
                qCDebug(lcUnixSocket) << "refusing a connection of another user";
                ::close(fd);
                continue;
            }
            auto* connection = new TUnixConnection(fd, FReadLimit, FIdleMs, this);
            ++FConnections;
            // Each connection's closed() lowers the count and re-enables accepting if the server
            // is below the limit.
            connect(connection, &TUnixConnection::closed, this, [this] {
                --FConnections;
                resumeAccepting();
            });
            Q_EMIT newConnection(connection);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Resource errors pause the notifier and retry after kOutOfDescriptorsRetryMs. Any other
        // error returns and waits for the next notification.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // The connection waits in the queue; asking again at once would spin.
            qCDebug(lcUnixSocket) << "cannot accept now:" << errorText(errno);
            FNotifier->setEnabled(false);
            QTimer::singleShot(kOutOfDescriptorsRetryMs, this, &TUnixServer::resumeAccepting);
        }
        return;
    }
    // Full: the next connections wait in the system's queue until one closes.
    FNotifier->setEnabled(false);
}

// Enables the notifier only while listening and below the limit. A timer retry that arrives while
// the server is full leaves it off.
void TUnixServer::resumeAccepting() {
    if (FNotifier && FConnections < FMaxConnections)
        FNotifier->setEnabled(true);
}
