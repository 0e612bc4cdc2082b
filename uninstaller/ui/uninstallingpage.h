#pragma once

#include <QWidget>

class Ui_UnInstallingPage;

// The page shown while the uninstall runs: a progress bar and "Uninstalling n%".
class UnInstallingPage : public QWidget
{
    Q_OBJECT

public:
    explicit UnInstallingPage(QWidget *parent = nullptr);
    ~UnInstallingPage() override;

    void setProgress(int value);

private:
    Ui_UnInstallingPage *ui;
    QWidget *bgWidget;
};
