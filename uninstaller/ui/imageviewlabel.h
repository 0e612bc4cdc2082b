#pragma once

#include <QLabel>
#include <QPixmap>

// Label that stretches its contents to its size and can draw an overlay image over itself.
class ImageViewLabel : public QLabel
{
public:
    explicit ImageViewLabel(QWidget *parent = nullptr);
    ~ImageViewLabel() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_overlay;
    qreal m_overlayOpacity = 0.0;
};
