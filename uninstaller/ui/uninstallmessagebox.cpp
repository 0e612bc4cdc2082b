#include "uninstallmessagebox.h"

#include "ui_uninstallmessagebox.h"

UnInstallMessageBox::UnInstallMessageBox(QWidget *parent)
    : FramelessWindow(parent)
    , ui(new Ui_UnInstallMessageBox)
{
    ui->setupUi(this);
    connect(ui->btnClose, &QPushButton::clicked, this, &UnInstallMessageBox::reject);
    setWindowTitle(tr("title_tip"));
    setShowMask(true);
}

UnInstallMessageBox::~UnInstallMessageBox()
{
    delete ui;
}

int UnInstallMessageBox::execMessage(const QString &title, const QString &text, bool showCancel)
{
    prepare(title, text, showCancel);
    moveToParentCenter();
    return exec();
}

void UnInstallMessageBox::showMessage(const QString &title, const QString &text, bool showCancel)
{
    prepare(title, text, showCancel);
    setModal(true);
    moveToParentCenter();
    FramelessWindow::show();
}

void UnInstallMessageBox::setTexts(const QString &title, const QString &text)
{
    ui->labelTip->setText(title);
    ui->labelUnInstall->setText(text);
    adjustSize();
}

void UnInstallMessageBox::setCancelText(const QString &text)
{
    ui->btnCancel->setText(text);
}

void UnInstallMessageBox::setOkText(const QString &text)
{
    ui->btnOk->setText(text);
}

// The box stays where it was placed: no dragging.
void UnInstallMessageBox::mousePressEvent(QMouseEvent *) { }

void UnInstallMessageBox::mouseMoveEvent(QMouseEvent *) { }

void UnInstallMessageBox::prepare(const QString &title, const QString &text, bool showCancel)
{
    // A message over a minimised or hidden window would be out of the user's sight.
    QWidget *window = nativeParentWidget();
    if (window && (window->isMinimized() || window->isHidden())) {
        window->raise();
        window->activateWindow();
        window->showNormal();
    }
    ui->btnCancel->setVisible(showCancel);
    setTexts(title, text);
}
