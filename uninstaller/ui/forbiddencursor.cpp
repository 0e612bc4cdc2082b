#include "forbiddencursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

void ForbiddenCursor::enter(const QWidget *widget)
{
    // Set also while an ancestor is disabled.
    if (widget->testAttribute(Qt::WA_Disabled))
        QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
}

bool ForbiddenCursor::leave(const QEvent *event)
{
    if (event->type() != QEvent::Leave)
        return false;
    // Also after an entry that pushed nothing; with no override cursor set this does nothing.
    QGuiApplication::restoreOverrideCursor();
    return true;
}
