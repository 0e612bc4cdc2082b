#include "tooltipbutton.h"

#include "forbiddencursor.h"

ToolTipButton::ToolTipButton(QWidget *parent)
    : QPushButton(parent)
{ }

ToolTipButton::~ToolTipButton() = default;

bool ToolTipButton::event(QEvent *event)
{
    return ForbiddenCursor::leave(event) || QPushButton::event(event);
}

void ToolTipButton::enterEvent(QEvent *event)
{
    ForbiddenCursor::enter(this);
    QPushButton::enterEvent(event);
}
