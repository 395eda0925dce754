/*
 * Each call builds a QMessageBox in exec, which maps the icon, falls back to the program's title
 * for an empty caption, turns CR LF into LF, and runs it modally above the current owner; show and
 * ask log the text first.
 */
#include "ui/WidgetMessageBoxes.h"

#include "core/AppTitle.h"
#include "ui/ModalWindows.h"

#include <QLoggingCategory>
#include <QMessageBox>

// With QtInfoMsg as the lowest level enabled, the qCDebug lines below are off unless logging rules
// enable debug output for this category.
Q_LOGGING_CATEGORY(lcBoxes, "palavero.boxes", QtInfoMsg)

namespace {

QMessageBox::Icon toQt(IMessageBoxes::Icon icon) {
    switch (icon) {
    case IMessageBoxes::Icon::Information:
        return QMessageBox::Information;
    case IMessageBoxes::Icon::Warning:
        return QMessageBox::Warning;
    case IMessageBoxes::Icon::Error:
        return QMessageBox::Critical;
    case IMessageBoxes::Icon::Question:
        return QMessageBox::Question;
    // None, and any value the switch does not name, gives a box without an icon.
    case IMessageBoxes::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QString forDisplay(const QString& text) {
    QString t = text;
    // Texts such as those built in TDataDirectory separate lines with CR LF; QMessageBox gets
    // plain LF.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

} // namespace

int TWidgetMessageBoxes::exec(Icon icon, const QString& caption, const QString& text,
                              QMessageBox::StandardButtons buttons) {
    QMessageBox box(toQt(icon), caption.isEmpty() ? AppTitle::shownCurrent() : caption, forDisplay(text), buttons);
    // ownerNow is null only while no modal window is open and setParentWindow has not given a main
    // window; the box then just stays on top.
    if (QWidget* owner = ModalWindows::ownerNow(FParent))
        ModalWindows::adopt(box, *owner);
    else
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec();
}

void TWidgetMessageBoxes::show(const QString& text, Icon icon, const QString& caption) {
    qCDebug(lcBoxes).noquote() << "box:" << text;
    exec(icon, caption, text, QMessageBox::Ok);
}

bool TWidgetMessageBoxes::ask(const QString& caption, const QString& text, Icon icon) {
    qCDebug(lcBoxes).noquote() << "question:" << text;
    // Any result other than Yes, such as closing the box, counts as No.
    return exec(icon, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
