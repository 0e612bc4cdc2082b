#pragma once

#include "framelesswindow.h"

class Ui_UnInstallMessageBox;

// The uninstaller's fixed-size question and notice box, shown over its dimmed parent.
class UnInstallMessageBox : public FramelessWindow
{
    Q_OBJECT

public:
    explicit UnInstallMessageBox(QWidget *parent = nullptr);
    ~UnInstallMessageBox() override;

    int execMessage(const QString &title, const QString &text, bool showCancel);
    void showMessage(const QString &title, const QString &text, bool showCancel);
    void setTexts(const QString &title, const QString &text);
    void setCancelText(const QString &text);
    void setOkText(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void prepare(const QString &title, const QString &text, bool showCancel);

    Ui_UnInstallMessageBox *ui;
};
