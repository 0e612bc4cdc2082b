/*
 * Exercises FramelessWindow as a user meets it: construction flags, mouse tracking spread over
 * plain child widgets, the drop shadow, dragging by registered title widgets, the "frmMask"
 * dimming frame laid over a parent while the window is open, every way of closing it, and centring
 * over a parent or the active window. DragFixture builds a window with one registered drag widget,
 * and its moveCursorTo sends window-level moves to the QWindow handle so a press made earlier
 * stays held across moves. frameMaskOf finds the mask, and PaintCount counts paints as an event
 * filter. Tests are independent; each builds its own widgets on the stack or deletes them itself.
 */
#include "framelesswindow.h"
#include "testsandbox.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// Counts the paint events a widget receives.
struct PaintCount : QObject
{
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The bool converts to 0 or 1, so each Paint event adds exactly one.
        count += event->type() == QEvent::Paint;
        // Returning false passes the event on, so counting never changes what the widget paints.
        return false;
    }
    int count = 0;
};

// A window dragged by its title bar, as the main window is: a plain title widget with a label
// and a button inside it, and a body frame below.
struct DragFixture
{
    // Declared first so it is constructed before the members below, which all use it (directly or
    // through title) as their parent and are destroyed with it.
    FramelessWindow window;
    QWidget *title = new QWidget(&window);
    QLabel *titleLabel = new QLabel(QStringLiteral("Title"), title);
    QPushButton *titleButton = new QPushButton(QStringLiteral("x"), title);
    QFrame *body = new QFrame(&window);

    DragFixture()
    {
        window.resize(300, 200);
        title->setGeometry(0, 0, 300, 40);
        titleLabel->setGeometry(10, 5, 80, 30);
        titleButton->setGeometry(260, 5, 30, 30);
        body->setGeometry(0, 40, 300, 160);
        // Only the title widget is registered; the label and button are its children, and
        // pressesThatStartNoDrag expects presses on them not to drag.
        window.setDragWidgets({title});
        window.move(100, 100);
        window.show();
    }

    QWindow *handle() const { return window.windowHandle(); }

    // The cursor goes to a global position; the window-level event keeps the button state.
    void moveCursorTo(const QPoint &global) const
    {
        // The local point is worked out from the window's current position, so after a drag has
        // moved the window the same global target is still hit.
        QTest::mouseMove(handle(), handle()->mapFromGlobal(global));
    }
};

QWidget *frameMaskOf(QWidget *parent)
{
    // Direct children only, so a mask nested deeper is not found; a null result is what the tests
    // read as "no mask".
    return parent->findChild<QFrame *>(QStringLiteral("frmMask"), Qt::FindDirectChildrenOnly);
}

} // namespace

// QtTest runs each private slot as a test in declaration order, feeding a slot from its matching
// _data function row by row.
class tst_FramelessWindow : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void mouseTrackingFollowsPlainWidgets();
    void addShadow();

    void dragKeepsGrabPointUnderCursor();
    void pressesThatStartNoDrag_data();
    void pressesThatStartNoDrag();
    void doubleClickChangesNothing();
    void dragPausesOutsideAvailableArea();

    void noMaskWithoutParentOrFlag_data();
    void noMaskWithoutParentOrFlag();
    void maskCoversParentAboveItsChildren();
    void maskDimsWhatAShadowedFrameRepaints();
    void waysOut_data();
    void waysOut();
    void execShowsMaskAndReturnsResult();
    void maskSurvivesParentDestroyedFirst();

    void moveToParentCenter_data();
    void moveToParentCenter();
    void centresOnActiveWindowWithoutParent();
};

void tst_FramelessWindow::construction()
{
    QWidget parent;
    FramelessWindow window(&parent);
    QCOMPARE(window.windowType(), Qt::Dialog);
    const Qt::WindowFlags hints
        = Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
    QCOMPARE(window.windowFlags() & hints, hints);
    QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(window.metaObject()->className(), "FramelessWindow");
    // methodOffset is the index of the first method the class itself declares, so this checks
    // widgetClosed() is the first one FramelessWindow adds.
    QCOMPARE(window.metaObject()->method(window.metaObject()->methodOffset()).methodSignature(),
             QByteArray("widgetClosed()"));
    // Creating the window with a parent alone must not put a mask on that parent.
    QVERIFY(!frameMaskOf(&parent));
}

void tst_FramelessWindow::mouseTrackingFollowsPlainWidgets()
{
    FramelessWindow window;
    window.resize(200, 100);
    auto *plain = new QWidget(&window);
    auto *nested = new QWidget(plain);
    auto *labelInPlain = new QLabel(plain);
    auto *frame = new QFrame(&window);
    auto *plainInFrame = new QWidget(frame);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Children added later are picked up at the next paint.
    auto *late = new QWidget(&window);
    late->show();
    // The repaint is what lets the window notice the late child; QTRY below polls in case tracking
    // is applied after the paint.
    window.repaint();

    QTRY_VERIFY(window.hasMouseTracking());
    QVERIFY(plain->hasMouseTracking());
    QVERIFY(nested->hasMouseTracking());
    QVERIFY(late->hasMouseTracking());
    // Tracking spreads only through plain QWidgets: a QLabel, a QFrame and anything under a QFrame
    // keep it off.
    QVERIFY(!labelInPlain->hasMouseTracking());
    QVERIFY(!frame->hasMouseTracking());
    QVERIFY(!plainInFrame->hasMouseTracking());
}

void tst_FramelessWindow::addShadow()
{
    FramelessWindow window;
    auto *frame = new QFrame(&window);
    window.addShadow(frame);
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(frame->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->offset(), QPointF(0, 0));
    // Alpha 51 is 20% of 255.
    QCOMPARE(shadow->color(), QColor(0, 0, 0, 51));
    QCOMPARE(shadow->blurRadius(), 15.0);
}

void tst_FramelessWindow::dragKeepsGrabPointUnderCursor()
{
    DragFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QPoint grab(150, 20); // on the title bar itself, between label and button
    // The start is read back rather than assumed to be (100, 100), since the window system may
    // place the window elsewhere.
    const QPoint start = f.window.pos();
    QTest::mousePress(f.handle(), Qt::LeftButton, {}, grab);

    const QPoint globalGrab = start + grab;
    for (const QPoint &delta : {QPoint(30, 20), QPoint(55, 70), QPoint(-40, 10)}) {
        f.moveCursorTo(globalGrab + delta);
        // For delta (30, 20) the cursor sits at start+grab+(30, 20) and the window at start+(30,
        // 20), so local point grab stays under the cursor.
        QCOMPARE(f.window.pos(), start + delta);
        QCOMPARE(f.window.mapFromGlobal(globalGrab + delta), grab);
    }

    QTest::mouseRelease(f.handle(), Qt::LeftButton, {}, grab);
    const QPoint released = f.window.pos();
    // With the button released a move must leave the window where the drag ended.
    f.moveCursorTo(globalGrab + QPoint(5, 5));
    QCOMPARE(f.window.pos(), released);
}

void tst_FramelessWindow::pressesThatStartNoDrag_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("right button on title") << int(Qt::RightButton) << QPoint(150, 20);
    QTest::newRow("middle button on title") << int(Qt::MiddleButton) << QPoint(150, 20);
    QTest::newRow("left on label in title") << int(Qt::LeftButton) << QPoint(20, 20);
    QTest::newRow("left on button in title") << int(Qt::LeftButton) << QPoint(275, 20);
    QTest::newRow("left on body") << int(Qt::LeftButton) << QPoint(150, 120);
}

void tst_FramelessWindow::pressesThatStartNoDrag()
{
    QFETCH(int, button);
    QFETCH(QPoint, at);
    DragFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QPoint start = f.window.pos();
    const auto mouseButton = Qt::MouseButton(button);

    QTest::mousePress(f.handle(), mouseButton, {}, at);
    // Each step points toward the centre so two steps stay inside the 300x200 window: a press at
    // (275, 20) steps by (-30, 20), ending at (215, 60).
    const QPoint step(at.x() < 150 ? 30 : -30, at.y() < 100 ? 20 : -20); // stay inside
    f.moveCursorTo(start + at + step);
    const QPoint last = start + at + 2 * step;
    f.moveCursorTo(last);
    QCOMPARE(f.window.pos(), start);
    // The window has not moved, so this maps to at + 2*step inside it.
    QTest::mouseRelease(f.handle(), mouseButton, {}, f.handle()->mapFromGlobal(last));
    QCOMPARE(f.window.pos(), start);
}

void tst_FramelessWindow::doubleClickChangesNothing()
{
    DragFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const QRect before = f.window.geometry();
    QTest::mouseDClick(f.handle(), Qt::LeftButton, {}, QPoint(150, 20));
    // A move after the double-click must not drag, and the click must neither resize, move nor
    // maximise the window.
    f.moveCursorTo(f.window.mapToGlobal(QPoint(180, 40)));
    QCOMPARE(f.window.geometry(), before);
    QCOMPARE(f.window.windowState(), Qt::WindowNoState);
}

void tst_FramelessWindow::dragPausesOutsideAvailableArea()
{
    DragFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Assumes the window lies on the primary screen; availableGeometry leaves out areas the window
    // system reserves.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint grab(150, 20);
    const QPoint start = f.window.pos();
    QTest::mousePress(f.handle(), Qt::LeftButton, {}, grab);

    // The very edge still counts as inside.
    const QPoint edge(area.right(), area.top() + 50);
    f.moveCursorTo(edge);
    // QRect::right() is the last column inside, so edge still moves the window, putting it at edge
    // - grab; right() + 1 is the first column outside.
    QCOMPARE(f.window.pos(), edge - grab);

    const QPoint held = f.window.pos();
    // Points beyond the right, left and bottom edges all leave the window where it was at the
    // edge.
    for (const QPoint &outside :
         {QPoint(area.right() + 1, area.top() + 50), QPoint(area.left() - 40, area.top() + 80),
          QPoint(area.left() + 100, area.bottom() + 30)}) {
        f.moveCursorTo(outside);
        QCOMPARE(f.window.pos(), held);
    }

    // Back inside with the button still held: the drag goes on.
    const QPoint back(area.left() + 200, area.top() + 150);
    f.moveCursorTo(back);
    QCOMPARE(f.window.pos(), back - grab);
    // The same position written as start plus the cursor's travel since the press: the offset
    // taken at the press is kept, not retaken on re-entry.
    QCOMPARE(f.window.pos(), back - (start + grab) + start);

    QTest::mouseRelease(f.handle(), Qt::LeftButton, {}, f.handle()->mapFromGlobal(back));
    f.moveCursorTo(back + QPoint(20, 20));
    // After release, moves no longer carry the window.
    QCOMPARE(f.window.pos(), back - grab);
}

// Every combination but both true, which maskCoversParentAboveItsChildren covers.
void tst_FramelessWindow::noMaskWithoutParentOrFlag_data()
{
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<bool>("maskEnabled");
    QTest::newRow("parent, flag off") << true << false;
    QTest::newRow("no parent, flag on") << false << true;
    QTest::newRow("no parent, flag off") << false << false;
}

void tst_FramelessWindow::noMaskWithoutParentOrFlag()
{
    QFETCH(bool, withParent);
    QFETCH(bool, maskEnabled);
    QWidget parent;
    parent.resize(600, 332);
    parent.show();
    FramelessWindow window(withParent ? &parent : nullptr);
    window.setShowMask(maskEnabled);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Searches every widget in the application, so a mask created anywhere, not just under the
    // parent, fails the test.
    const QList<QWidget *> all = QApplication::allWidgets();
    QVERIFY(std::none_of(all.cbegin(), all.cend(),
                         [](QWidget *w) { return w->objectName() == QLatin1String("frmMask"); }));
}

void tst_FramelessWindow::maskCoversParentAboveItsChildren()
{
    QWidget parent;
    parent.resize(600, 332);
    auto *background = new QFrame(&parent);
    background->setGeometry(parent.rect());
    FramelessWindow window(&parent);
    // Added after the window exists, so the mask must still be raised above children created
    // later.
    auto *laterChild = new QLabel(QStringLiteral("later"), &parent);
    laterChild->setGeometry(10, 10, 100, 30);
    parent.show();
    window.setShowMask(true);
    window.resize(400, 220);

    window.show();
    QWidget *mask = frameMaskOf(&parent);
    QVERIFY(mask);
    QVERIFY(mask->isVisible());
    QCOMPARE(mask->geometry(), parent.rect());
    QCOMPARE(mask->styleSheet(),
             QStringLiteral("background-color: rgba(0, 0, 0, 127); border-radius: 12px"));
    // childAt returns the topmost child, so the mask must be above both the background frame and
    // the label.
    QCOMPARE(parent.childAt(300, 166), mask);
    QCOMPARE(parent.childAt(20, 20), mask);

    // Shown again after a new child joined the parent and the parent grew: the same frame,
    // again on top and covering all of it.
    window.hide();
    auto *newest = new QFrame(&parent);
    newest->setGeometry(parent.rect());
    newest->show();
    // The parent grows while the window is hidden; showing again must refit the mask to 800x480.
    parent.resize(800, 480);
    window.show();
    QCOMPARE(frameMaskOf(&parent), mask);
    QCOMPARE(mask->geometry(), QRect(0, 0, 800, 480));
    QCOMPARE(parent.childAt(400, 240), mask);
    // Showing twice reuses the same frame instead of adding a second one.
    QCOMPARE(parent.findChildren<QFrame *>(QStringLiteral("frmMask")).size(), 1);
}

// Two widgets inside a frame with a drop shadow repaint at once, as the first page's buttons do
// when the window loses activation to the box: what the window itself shows (its backing store,
// not a fresh rendering of its widgets) stays dimmed between them too.
void tst_FramelessWindow::maskDimsWhatAShadowedFrameRepaints()
{
    // Translucent and with its frame's shadow, as the main window is.
    FramelessWindow parent;
    parent.resize(600, 332);
    auto *frame = new QFrame(&parent);
    frame->setGeometry(parent.rect());
    frame->setStyleSheet(QStringLiteral("QFrame{background-color: rgb(200, 200, 200);}"));
    // The frame now carries a QGraphicsDropShadowEffect, so its children are painted through that
    // effect when they update.
    parent.addShadow(frame);
    auto *left = new QFrame(frame);
    // left ends at x 482 and right starts at 498, leaving a 16-pixel gap; the sample at (490, 280)
    // falls in that gap.
    left->setGeometry(400, 262, 82, 36);
    auto *right = new QFrame(frame);
    right->setGeometry(498, 262, 68, 36);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    FramelessWindow window(&parent);
    window.setShowMask(true);
    window.resize(400, 220);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto shown = [&parent] {
        // grabWindow reads what the window system shows for the window, not a new rendering of its
        // widgets.
        return parent.screen()->grabWindow(parent.winId()).toImage();
    };
    // The frame's red is 200; black at alpha 127 over it brings that to about 100, so below 120
    // means the dimming has reached the screen.
    QTRY_VERIFY(shown().pixelColor(300, 20).red() < 120);
    const QColor dimmed = shown().pixelColor(300, 20);

    PaintCount painted(right);
    left->update();
    right->update();
    // Waits until the right widget has really repainted before sampling.
    QTRY_VERIFY(painted.count > 0);
    QCOMPARE(shown().pixelColor(400 + 82 + 8, 280), dimmed);
    QCOMPARE(shown().pixelColor(300, 20), dimmed);

    // Repainting the mask asks for no further pass: an idle window stays idle.
    PaintCount maskPainted(frameMaskOf(&parent));
    // Any paint on the mask during this wait would show it keeps scheduling itself.
    QTest::qWait(300);
    QCOMPARE(maskPainted.count, 0);
}

void tst_FramelessWindow::waysOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("maskKept");
    QTest::addColumn<int>("result");
    // Only accept leaves the mask on the parent; every other way out removes it.
    QTest::newRow("accept") << "accept" << true << int(QDialog::Accepted);
    QTest::newRow("reject") << "reject" << false << int(QDialog::Rejected);
    QTest::newRow("escape") << "escape" << false << int(QDialog::Rejected);
    QTest::newRow("close") << "close" << false << int(QDialog::Rejected);
    QTest::newRow("window system close") << "system" << false << int(QDialog::Rejected);
}

void tst_FramelessWindow::waysOut()
{
    QFETCH(QString, way);
    QFETCH(bool, maskKept);
    QFETCH(int, result);
    QWidget parent;
    parent.resize(600, 332);
    parent.show();
    auto *window = new FramelessWindow(&parent);
    window->setShowMask(true);
    window->resize(400, 220);
    // The spy is attached before show so every emission is counted.
    QSignalSpy closed(window, &FramelessWindow::widgetClosed);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(frameMaskOf(&parent));

    if (way == QLatin1String("accept"))
        window->accept();
    else if (way == QLatin1String("reject"))
        window->reject();
    else if (way == QLatin1String("escape"))
        QTest::keyClick(window, Qt::Key_Escape);
    else if (way == QLatin1String("close"))
        window->close();
    else
        window->windowHandle()->close();

    QCOMPARE(closed.count(), 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(window->result(), result);
    QCOMPARE(frameMaskOf(&parent) != nullptr, maskKept);
    // Flushes pending events; the count must stay at 1, so no closing path emits widgetClosed
    // twice.
    QCoreApplication::processEvents();
    QCOMPARE(closed.count(), 1);

    delete window;
    // Deleting the window removes the mask even in the accept case, where it was kept.
    QVERIFY(!frameMaskOf(&parent));
}

void tst_FramelessWindow::execShowsMaskAndReturnsResult()
{
    QWidget parent;
    parent.resize(600, 332);
    parent.show();
    FramelessWindow window(&parent);
    window.setShowMask(true);
    window.resize(400, 220);
    bool maskWhileOpen = false;
    // A zero-delay timer runs once exec's event loop starts, so the check sees the window while it
    // is modal; the window as context drops the call if the window is gone.
    QTimer::singleShot(0, &window, [&] {
        QWidget *mask = frameMaskOf(&parent);
        maskWhileOpen = mask && mask->isVisible() && window.isVisible();
        window.accept();
    });
    QCOMPARE(window.exec(), int(QDialog::Accepted));
    QVERIFY(maskWhileOpen);

    // A second exec on the same window must work; after a reject the mask is gone.
    QTimer::singleShot(0, &window, [&] { window.reject(); });
    QCOMPARE(window.exec(), int(QDialog::Rejected));
    QVERIFY(!frameMaskOf(&parent));
}

void tst_FramelessWindow::maskSurvivesParentDestroyedFirst()
{
    auto *parent = new QWidget;
    parent->resize(600, 332);
    parent->show();
    auto *window = new FramelessWindow(parent);
    window->setShowMask(true);
    window->show();
    QVERIFY(frameMaskOf(parent));
    QSignalSpy closed(window, &FramelessWindow::widgetClosed);

    // The window moves away from the parent, whose destruction then takes the mask with it.
    window->setParent(nullptr, window->windowFlags());
    delete parent;
    window->close();
    // Closing after its former parent and that parent's mask are gone still emits widgetClosed
    // once.
    QCOMPARE(closed.count(), 1);
    delete window;
}

void tst_FramelessWindow::moveToParentCenter_data()
{
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("message box over first page")
        << QSize(600, 332) << QSize(400, 220) << QPoint(100, 56);
    QTest::newRow("over the progress page")
        << QSize(800, 480) << QSize(400, 220) << QPoint(200, 130);
    QTest::newRow("wider than the parent") << QSize(600, 332) << QSize(700, 220) << QPoint(-50, 56);
    // (600-601)/2 is -1/2, which C++ integer division truncates to 0.
    QTest::newRow("one wider truncates to zero")
        << QSize(600, 332) << QSize(601, 220) << QPoint(0, 56);
    // 199/2 and 111/2 truncate to 99 and 55.
    QTest::newRow("odd difference") << QSize(600, 332) << QSize(401, 221) << QPoint(99, 55);
}

void tst_FramelessWindow::moveToParentCenter()
{
    QFETCH(QSize, parentSize);
    QFETCH(QSize, windowSize);
    QFETCH(QPoint, expected);
    QWidget parent;
    parent.setGeometry(QRect(QPoint(40, 30), parentSize));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    FramelessWindow window(&parent);
    window.resize(windowSize);
    window.moveToParentCenter();
    // The window is top-level, so pos() is global and mapFromGlobal gives its place in the parent.
    QCOMPARE(parent.mapFromGlobal(window.pos()), expected);
    QCOMPARE(window.size(), windowSize);
}

void tst_FramelessWindow::centresOnActiveWindowWithoutParent()
{
    QWidget active;
    active.setGeometry(60, 50, 600, 332);
    active.show();
    // With no parent the window centres on QApplication::activeWindow, so activation is waited for
    // first.
    QApplication::setActiveWindow(&active);
    QTRY_COMPARE(QApplication::activeWindow(), &active);
    FramelessWindow window;
    window.resize(400, 220);
    window.moveToParentCenter();
    // Same numbers as the first-page row: (600-400)/2 = 100 and (332-220)/2 = 56.
    QCOMPARE(active.mapFromGlobal(window.pos()), QPoint(100, 56));
}

QRV_TEST_MAIN(tst_FramelessWindow)
#include "tst_framelesswindow.moc"
