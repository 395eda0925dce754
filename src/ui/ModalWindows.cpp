/*
 * Keeps dialogs above the always-on-top main window by making each a transient window of its
 * current owner, and re-raises open modal chains in owner order.
 */
#include "ui/ModalWindows.h"

#include <QApplication>
#include <QList>
#include <QWidget>

namespace ModalWindows {

void adopt(QWidget& dialog, QWidget& owner) {
    Qt::WindowFlags flags = dialog.windowFlags() | Qt::WindowStaysOnTopHint;
    // Without a window flag the dialog would be embedded in owner as a child widget; Qt::Dialog
    // makes it a top-level window.
    if (!(flags & Qt::Window))
        flags |= Qt::Dialog;
    dialog.setParent(&owner, flags);
}

QWidget* ownerNow(QWidget* mainWindow) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return mainWindow;
}

void raiseOpenModals() {
    // Walks from the front modal window up through its owners; prepending puts the outermost
    // first, so the innermost is raised last and ends on top.
    QList<QWidget*> chain;
    for (QWidget* w = QApplication::activeModalWidget(); w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w->isModal() && w->isVisible())
            chain.prepend(w);
    }
    for (QWidget* w : chain)
        w->raise();
}

} // namespace ModalWindows
