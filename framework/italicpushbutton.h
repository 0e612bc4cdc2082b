#pragma once

#include <QPushButton>

// Push button whose caption can be drawn slanted: a non-zero italicAngle shears the caption
// horizontally by that factor about its centre.
class ItalicPushButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(float italicAngle READ italicAngle WRITE setItalicAngle)

public:
    explicit ItalicPushButton(QWidget *parent = nullptr);
    ~ItalicPushButton() override;

    float italicAngle() const;
    void setItalicAngle(float angle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_italicAngle = 0;
};
