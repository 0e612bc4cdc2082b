#include "uninstalloverpage.h"

#include "pagebackground.h"
#include "ui_uninstalloverpage.h"

UnInstallOverPage::UnInstallOverPage(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_UnInstallOverPage)
{
    ui->setupUi(this);
    connect(ui->btnOk, &QPushButton::clicked, this, &UnInstallOverPage::finished);
    bgWidget = PageBackground::create(ui->frmBg);
}

UnInstallOverPage::~UnInstallOverPage()
{
    delete ui;
}
