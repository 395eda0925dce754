#pragma once

#include <QString>

#include <cstdio>

// Writes text for a person or a script to standard output or standard error,
// in one documented encoding: the system's (UTF-8 on Linux) where it goes;
// on Windows the console's own characters on a console, and UTF-8 when the
// output is redirected to a file or a pipe. Flushed at once.
void writeConsoleText(std::FILE* stream, const QString& text);
