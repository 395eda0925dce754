/*
 * On POSIX both functions only reset or read errno.
 */
#include "core/SystemError.h"

#include <cerrno>

namespace SystemError {

void clear() {
    errno = 0;
}

int last() {
    return errno;
}

} // namespace SystemError
