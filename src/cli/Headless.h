#pragma once

#include <QtGlobal>

class QString;

struct TCommandLine;

// The modes that run without a window and without a display: --help,
// --version, --send, --listen, and a wrong command line.
namespace Headless {

// Whether the command line is answered without a window.
bool handles(const TCommandLine& commandLine);
// Runs it with a QCoreApplication (no QApplication) and returns the exit status.
int run(int argc, char** argv, const TCommandLine& commandLine);

#ifdef Q_OS_WIN
// For the console program of the Windows build, which has no window of its
// own: starts the program of the given file name beside it with the same
// arguments, so that the window, its autostart entry and its titles are that
// program's. Returns the exit status.
int startWindowProgram(int argc, char** argv, const QString& fileName);
#endif

} // namespace Headless
