#include "DialogOwner.h"

#include <QApplication>
#include <QWidget>

QWidget *DialogOwner()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

void StayAboveOwner(QWidget &window)
{
    for (const QWidget *owner = window.parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->windowFlags() & Qt::WindowStaysOnTopHint) {
            window.setWindowFlag(Qt::WindowStaysOnTopHint);
            return;
        }
    }
}
