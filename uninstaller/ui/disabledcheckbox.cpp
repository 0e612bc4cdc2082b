#include "disabledcheckbox.h"

#include "forbiddencursor.h"

DisabledCheckBox::DisabledCheckBox(QWidget *parent)
    : QCheckBox(parent)
{ }

DisabledCheckBox::~DisabledCheckBox() = default;

bool DisabledCheckBox::event(QEvent *event)
{
    return ForbiddenCursor::leave(event) || QCheckBox::event(event);
}

void DisabledCheckBox::enterEvent(QEvent *event)
{
    ForbiddenCursor::enter(this);
    QCheckBox::enterEvent(event);
}
