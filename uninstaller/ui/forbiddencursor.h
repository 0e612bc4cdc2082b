#pragma once

class QEvent;
class QWidget;

// The forbidden cursor over a disabled control: pushed when the pointer enters the control
// while it is disabled, popped whenever the pointer leaves it.
class ForbiddenCursor
{
public:
    static void enter(const QWidget *widget);
    // Pops the cursor and answers true for a leave event, which the control then consumes.
    static bool leave(const QEvent *event);
};
