#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QVector>

class QFrame;

// Dialog without a system frame: its own widgets draw its shape. It is dragged by its
// registered widgets, can dim its parent while shown and centres itself on its parent.
class FramelessWindow : public QDialog
{
    Q_OBJECT

public:
    explicit FramelessWindow(QWidget *parent = nullptr);
    ~FramelessWindow() override;

    void setShowMask(bool enabled);
    void setDragWidgets(const QVector<QWidget *> &widgets);
    void addShadow(QWidget *widget);
    void moveToParentCenter();

signals:
    void widgetClosed();

public slots:
    int exec() override;
    void accept() override;
    void reject() override;
    void show();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QFrame *maskWidget();
    void showMask();
    void setAllWidgetMouseTracking(QWidget *widget);

    QPoint m_dragOffset;
    bool m_maskEnabled = false;
    bool m_dragging = false;
    // The mask's Qt parent is our parent widget, which may be destroyed before us.
    QPointer<QFrame> m_mask;
    QVector<QWidget *> m_dragWidgets;
};
