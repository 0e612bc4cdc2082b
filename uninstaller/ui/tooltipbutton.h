#pragma once

#include <QPushButton>

// Push button that shows the forbidden cursor while the pointer rests on it disabled.
class ToolTipButton : public QPushButton
{
public:
    explicit ToolTipButton(QWidget *parent = nullptr);
    ~ToolTipButton() override;

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEvent *event) override;
};
