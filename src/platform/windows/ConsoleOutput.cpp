/*
 * Writes text to a C stream so that it shows correctly: a console handle gets the UTF-16 text
 * directly, and any other target gets UTF-8 bytes.
 */
#include "platform/ConsoleOutput.h"

#include <io.h>
#include <windows.h>

void writeConsoleText(std::FILE* stream, const QString& text) {
    // Flushing first keeps any text already buffered in the stream ahead of this text.
    std::fflush(stream);
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        // A console shows every character written as UTF-16, whatever its code page.
        DWORD written = 0;
        ::WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()), &written,
                        nullptr);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
    std::fflush(stream);
}
