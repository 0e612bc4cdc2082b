#include "imageviewlabel.h"

#include <QPainter>

ImageViewLabel::ImageViewLabel(QWidget *parent)
    : QLabel(parent, Qt::WindowFlags())
{
    setScaledContents(true);
}

ImageViewLabel::~ImageViewLabel() = default;

void ImageViewLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);

    QPainter painter(this);
    painter.save();
    if (!m_overlay.isNull()) {
        painter.setOpacity(m_overlayOpacity);
        const QPixmap scaled
            = m_overlay.scaled(width(), height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        painter.drawPixmap(QRect(0, 0, width(), height()), scaled, scaled.rect());
    }
    painter.restore();
}
