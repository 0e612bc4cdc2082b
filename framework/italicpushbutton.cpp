#include "italicpushbutton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>

ItalicPushButton::ItalicPushButton(QWidget *parent)
    : QPushButton(parent)
{ }

ItalicPushButton::~ItalicPushButton() = default;

float ItalicPushButton::italicAngle() const
{
    return m_italicAngle;
}

void ItalicPushButton::setItalicAngle(float angle)
{
    m_italicAngle = angle;
}

void ItalicPushButton::paintEvent(QPaintEvent *event)
{
    if (m_italicAngle == 0) {
        QPushButton::paintEvent(event);
        return;
    }

    QPainter painter(this);
    QStyle *style = this->style();
    QStyleOptionButton option;
    initStyleOption(&option);

    painter.save();
    style->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    const QString caption = text();
    if (!caption.isEmpty()) {
        const QRect bounds = option.fontMetrics.boundingRect(caption);
        const int t = style->pixelMetric(QStyle::PM_ToolBarItemMargin, &option, this);
        const int u = style->pixelMetric(QStyle::PM_ToolBarFrameWidth, &option, this);
        const int v = style->pixelMetric(QStyle::PM_MenuHMargin, &option, this);
        const QPointF centre(bounds.width() * 0.5 + bounds.left(),
                             (bounds.height() - t - (u - v)) * 0.5 + bounds.top());
        painter.translate(width() * 0.5 - centre.x(), (height() - t) * 0.5 - centre.y());

        // The shear alone gives the slant; an italic font would slant it twice.
        QFont upright = font();
        if (upright.style() != QFont::StyleNormal)
            upright.setStyle(QFont::StyleNormal);
        QPainterPath path;
        path.addText(QPointF(0, 0), upright, caption);

        painter.translate(centre);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.shear(m_italicAngle, 0);
        painter.translate(-centre);

        QColor colour = palette().color(QPalette::Current, QPalette::Text);
        if ((option.state & QStyle::State_Enabled) && (option.state & QStyle::State_Sunken))
            colour = QColor(0, 0, 0, 255);
        painter.fillPath(path, QBrush(colour, Qt::SolidPattern));
    }
    painter.restore();
}
