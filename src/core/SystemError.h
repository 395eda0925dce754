#pragma once

// The system's error number of the last failed file operation, in one
// spelling on every system: the errno values (ENOENT, EACCES, ENOSPC, ...).
// Windows reports file errors through GetLastError; they are translated.
namespace SystemError {

// Forgets the last error, right before the operation whose error is wanted.
void clear();
// The error of the last failed operation since clear(); 0 when there is none
// or the system's error has no errno counterpart.
int last();

} // namespace SystemError
