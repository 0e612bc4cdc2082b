#include "disabledcheckbox.h"

#include <QGuiApplication>

DisabledCheckBox::DisabledCheckBox(QWidget *parent)
    : QCheckBox(parent)
{ }

DisabledCheckBox::~DisabledCheckBox() = default;

bool DisabledCheckBox::event(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        QGuiApplication::restoreOverrideCursor();
        return true;
    }
    return QCheckBox::event(event);
}

void DisabledCheckBox::enterEvent(QEvent *event)
{
    if (testAttribute(Qt::WA_Disabled))
        QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    QCheckBox::enterEvent(event);
}
