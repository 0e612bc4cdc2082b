#pragma once

#include <QWidget>

class Ui_UnInstallOverPage;

// The last page: the uninstall is complete; its one button ends the program.
class UnInstallOverPage : public QWidget
{
    Q_OBJECT

public:
    explicit UnInstallOverPage(QWidget *parent = nullptr);
    ~UnInstallOverPage() override;

Q_SIGNALS:
    void finished();

private:
    Ui_UnInstallOverPage *ui;
    QWidget *bgWidget;
};
