/*
 * Finds the window a new dialog should belong to, and makes a window stay on top when another
 * shown top-level window does.
 */
#include "DialogOwner.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

QWidget *DialogOwner()
{
    // An active modal widget comes first; otherwise the active window, which may be null.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void StayAboveOwner(QWidget &window)
{
    for (const QWidget *shown : QApplication::topLevelWidgets()) {
        const QWindow *handle = shown->windowHandle();
        if (shown != &window && shown->isVisible() && handle && (handle->flags() & Qt::WindowStaysOnTopHint)) {
            window.setWindowFlag(Qt::WindowStaysOnTopHint);
            return;
        }
    }
}
