#pragma once

#include "platform/MessageBoxes.h"

#include <QString>

#include <cstdio>
#include <utility>

// Message boxes of the headless modes: the text goes to standard error, one
// line each after the program's name; questions are answered with No.
class TConsoleMessageBoxes : public IMessageBoxes {
public:
    explicit TConsoleMessageBoxes(QString program, std::FILE* stream = stderr)
        : FProgram(std::move(program)), FStream(stream) {}
    void show(const QString& text, Icon icon = Icon::None, const QString& caption = QString()) override;
    bool ask(const QString& caption, const QString& text, Icon icon = Icon::Question) override;

private:
    QString FProgram;
    std::FILE* FStream;
};
