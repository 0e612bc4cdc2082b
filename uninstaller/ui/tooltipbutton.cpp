#include "tooltipbutton.h"

#include <QGuiApplication>

ToolTipButton::ToolTipButton(QWidget *parent)
    : QPushButton(parent)
{ }

ToolTipButton::~ToolTipButton() = default;

bool ToolTipButton::event(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        QGuiApplication::restoreOverrideCursor();
        return true;
    }
    return QPushButton::event(event);
}

void ToolTipButton::enterEvent(QEvent *event)
{
    if (testAttribute(Qt::WA_Disabled))
        QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    QPushButton::enterEvent(event);
}
