/*
 * Writes text in the locale's encoding and flushes it at once.
 */
#include "platform/ConsoleOutput.h"

void writeConsoleText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
