#pragma once

#include <QCheckBox>

// Check box that shows the forbidden cursor while the pointer rests on it disabled.
class DisabledCheckBox : public QCheckBox
{
public:
    explicit DisabledCheckBox(QWidget *parent = nullptr);
    ~DisabledCheckBox() override;

protected:
    bool event(QEvent *event) override;
    void enterEvent(QEvent *event) override;
};
