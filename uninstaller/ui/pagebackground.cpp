#include "pagebackground.h"

#include <QWidget>

QWidget *PageBackground::create(QWidget *background)
{
    auto *layer = new QWidget(background);
    layer->setStyleSheet(
        QStringLiteral("border-image: url(:/bg/background.png); border-radius: 12px"));
    layer->resize(background->size());
    layer->lower();
    layer->show();
    return layer;
}
