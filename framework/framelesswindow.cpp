#include "framelesswindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace {

// Repaints the whole mask whenever the window beneath it repaints. A widget under the mask that
// carries a graphics effect (the main window's shadow) repaints the bounding rectangle of what
// was damaged, while Qt repaints the mask only over the damage itself: two buttons repainted at
// once (the window losing activation to the box) left the gap between them bright.
class MaskRepaint : public QObject
{
    Q_OBJECT

public:
    static void watch(QFrame *mask, QWidget *window)
    {
        auto *repaint = mask->findChild<MaskRepaint *>(QString(), Qt::FindDirectChildrenOnly);
        if (!repaint)
            repaint = new MaskRepaint(mask);
        // Installing it again where it is installed already only moves it to the front.
        window->installEventFilter(repaint);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Before the window paints what is pending, so that the mask joins the same pass.
        if (event->type() == QEvent::UpdateRequest && m_mask->isVisible())
            m_mask->update();
        return false;
    }

private:
    explicit MaskRepaint(QFrame *mask)
        : QObject(mask)
        , m_mask(mask)
    { }

    QFrame *m_mask;
};

} // namespace

FramelessWindow::FramelessWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    installEventFilter(this);
}

FramelessWindow::~FramelessWindow()
{
    delete m_mask;
}

void FramelessWindow::setShowMask(bool enabled)
{
    m_maskEnabled = enabled;
}

void FramelessWindow::setDragWidgets(const QVector<QWidget *> &widgets)
{
    m_dragWidgets = widgets;
}

void FramelessWindow::addShadow(QWidget *widget)
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(15);
    widget->setGraphicsEffect(shadow);
}

void FramelessWindow::moveToParentCenter()
{
    QWidget *reference = nativeParentWidget();
    if (!reference)
        reference = QApplication::activeWindow();
    if (!reference)
        reference = QApplication::desktop();

    const QRect area = reference->geometry();
    const int x = (area.width() - width()) / 2;
    const int y = (area.height() - height()) / 2;
    setGeometry(x, y, width(), height());
    move(reference->mapToGlobal(QPoint(x, y)));
}

int FramelessWindow::exec()
{
    showMask();
    return QDialog::exec();
}

void FramelessWindow::accept()
{
    QDialog::accept();
    emit widgetClosed();
}

void FramelessWindow::reject()
{
    QDialog::reject();
    QWidget::close();
}

void FramelessWindow::show()
{
    showMask();
    QWidget::show();
}

bool FramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Children added after construction must report moves too, so tracking is renewed on paint.
    if (watched == this && event->type() == QEvent::Paint)
        setAllWidgetMouseTracking(this);
    return QDialog::eventFilter(watched, event);
}

void FramelessWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QWidget *pressed = QApplication::widgetAt(event->globalPos());
        if (pressed && m_dragWidgets.contains(pressed)) {
            m_dragging = true;
            m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        }
    }
    QWidget::mousePressEvent(event);
}

void FramelessWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void FramelessWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void FramelessWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        const QPoint global = event->globalPos();
        const QList<QScreen *> screens = QGuiApplication::screens();
        const bool onScreen = std::any_of(screens.cbegin(), screens.cend(), [&](QScreen *screen) {
            return screen->availableGeometry().contains(global);
        });
        if (!onScreen) {
            // Keep the window reachable: it waits until the cursor is back over a usable area.
            event->ignore();
            return;
        }
        move(global - m_dragOffset);
    }
    QWidget::mouseMoveEvent(event);
}

void FramelessWindow::resizeEvent(QResizeEvent *)
{
    // No size grip: the window's size belongs to its owner.
}

void FramelessWindow::closeEvent(QCloseEvent *event)
{
    if (m_mask) {
        delete m_mask;
        m_mask = nullptr;
    }
    QDialog::closeEvent(event);
    emit widgetClosed();
}

QFrame *FramelessWindow::maskWidget()
{
    if (!m_mask) {
        m_mask = new QFrame(nullptr, Qt::WindowFlags());
        m_mask->setObjectName(QStringLiteral("frmMask"));
        m_mask->setStyleSheet(QStringLiteral("#frmMask{background-color:rgba(0, 0, 0, 120);}"));
    }
    return m_mask;
}

void FramelessWindow::showMask()
{
    QWidget *parent = parentWidget();
    if (!parent || !m_maskEnabled)
        return;
    QFrame *mask = maskWidget();
    mask->setParent(parent);
    mask->setStyleSheet(
        QStringLiteral("background-color: rgba(0, 0, 0, 127); border-radius: 12px"));
    mask->setGeometry(parent->rect());
    mask->raise();
    mask->show();
    MaskRepaint::watch(mask, parent->window());
}

void FramelessWindow::setAllWidgetMouseTracking(QWidget *widget)
{
    if (!widget)
        return;
    widget->setMouseTracking(true);
    for (QObject *child : widget->children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidget") == 0 && child->isWidgetType())
            setAllWidgetMouseTracking(static_cast<QWidget *>(child));
    }
}

#include "framelesswindow.moc"
