#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// While it lives, the file system refuses bytes beyond `limit` in any file the
// process writes, as a full disk does (also for root); the signal of a too
// large file is ignored, so that the write fails instead. A POSIX means:
// where available() is false the object does nothing.
class TFileSizeLimit {
public:
#ifdef Q_OS_UNIX
    static constexpr bool available() { return true; }
    explicit TFileSizeLimit(qint64 limit) {
        ::getrlimit(RLIMIT_FSIZE, &FSaved);
        FHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = FSaved;
        small.rlim_cur = rlim_t(limit);
        FOk = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FHandler);
    }
#else
    static constexpr bool available() { return false; }
    explicit TFileSizeLimit(qint64) {}
#endif
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    // Whether the limit holds.
    bool ok() const { return FOk; }

private:
#ifdef Q_OS_UNIX
    rlimit FSaved{};
    void (*FHandler)(int) = nullptr;
#endif
    bool FOk = false;
};
