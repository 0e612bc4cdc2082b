#include "uninstallingpage.h"

#include "pagebackground.h"
#include "ui_uninstallingpage.h"

UnInstallingPage::UnInstallingPage(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_UnInstallingPage)
{
    ui->setupUi(this);
    bgWidget = PageBackground::create(ui->labelBg);
}

UnInstallingPage::~UnInstallingPage()
{
    delete ui;
}

void UnInstallingPage::setProgress(int value)
{
    ui->progressBar->setValue(value);
    ui->labelTip->setText(
        QStringLiteral("%1 %2%").arg(tr("label_uninstalling"), QString::number(value)));
}
