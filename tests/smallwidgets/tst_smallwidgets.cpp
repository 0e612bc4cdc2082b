/*
 * Tests the small widget subclasses through the real event path: a fixture window receives enter,
 * move and leave events, and each check reads the application override cursor after the pointer
 * moves. The fixture's `open()` must come before any `pointAt()`, and `cleanup()` pops whatever
 * cursors a failed check left, so `init()` can require an empty cursor stack. The label tests grab
 * `ImageViewLabel` and a plain scaled `QLabel` with identical settings and compare pixels, so any
 * drawing difference fails.
 */
#include "disabledcheckbox.h"
#include "imageviewlabel.h"
#include "testsandbox.h"
#include "tooltipbutton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Title-bar buttons and confirmation check boxes side by side, without gaps, so that the
// pointer can pass straight from one to the next.
struct HoverFixture
{
    // Owns every child widget through Qt parenting, so the raw pointers below need no deletion.
    QWidget window;
    // A 400×40 strip along the bottom with no object name, used as the neutral place the pointer
    // returns to between checks.
    QWidget *empty = new QWidget(&window);
    ToolTipButton *disabledButton = new ToolTipButton(&window);
    ToolTipButton *otherDisabledButton = new ToolTipButton(&window);
    DisabledCheckBox *disabledCheckBox = new DisabledCheckBox(&window);
    ToolTipButton *enabledButton = new ToolTipButton(&window);
    DisabledCheckBox *enabledCheckBox = new DisabledCheckBox(&window);
    QWidget *disabledPanel = new QWidget(&window);
    // Parented to the panel, so its geometry is relative to the panel: its centre (50,25) maps to
    // (250,75) in the window.
    DisabledCheckBox *checkBoxInDisabledPanel = new DisabledCheckBox(disabledPanel);

    HoverFixture()
    {
        // Grid of 100×50 cells: row 1 spans y 0–50 and row 2 spans y 50–100, with cell i starting
        // at x = i*100. The empty strip fills y 100–140.
        window.resize(400, 140);
        empty->setGeometry(0, 100, 400, 40);
        const QList<QWidget *> row1 = {disabledButton, otherDisabledButton, disabledCheckBox};
        const QList<QWidget *> row2 = {enabledButton, enabledCheckBox, disabledPanel};
        for (int i = 0; i < 3; ++i) {
            row1[i]->setGeometry(i * 100, 0, 100, 50);
            row2[i]->setGeometry(i * 100, 50, 100, 50);
        }
        checkBoxInDisabledPanel->setGeometry(0, 0, 100, 50);
        disabledButton->setObjectName(QStringLiteral("btnClose"));
        disabledButton->setEnabled(false);
        otherDisabledButton->setObjectName(QStringLiteral("btnMin"));
        otherDisabledButton->setEnabled(false);
        disabledCheckBox->setObjectName(QStringLiteral("removeUserData"));
        disabledCheckBox->setText(QStringLiteral("Clear User Data"));
        disabledCheckBox->setEnabled(false);
        enabledCheckBox->setObjectName(QStringLiteral("removeGameRes"));
        // Only the panel is disabled; its child check box stays enabled itself and is disabled
        // only through its parent.
        disabledPanel->setEnabled(false);
    }

    // The pointer comes into the window over its empty part, as the window system reports it.
    bool open()
    {
        // The window must be exposed before its `windowHandle()` can take events;
        // `QTest::mouseMove` on the handle also needs it.
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        // Enters at (200,120), the centre of the empty strip, so the first hover starts from a
        // widget that changes no cursor.
        const QPoint at = empty->geometry().center();
        QEnterEvent enter(at, at, window.mapToGlobal(at));
        QCoreApplication::sendEvent(window.windowHandle(), &enter);
        return true;
    }

    ~HoverFixture()
    {
        // Sends a final leave to the window handle so a widget still under the pointer gets its
        // leave and can pop its cursor before `cleanup()` checks.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(window.windowHandle(), &leave);
    }

    QWidget *byName(const QString &name)
    {
        // The empty strip has no object name, so `findChild` could not find it. Every other row
        // name must be set on a widget first, or `findChild` returns null.
        if (name == QLatin1String("empty"))
            return empty;
        return window.findChild<QWidget *>(name);
    }

    void pointAt(QWidget *widget) const
    {
        // Maps the widget's centre into window coordinates, because `mouseMove` on the window
        // handle takes window-relative points.
        QTest::mouseMove(window.windowHandle(), widget->mapTo(&window, widget->rect().center()));
    }
};

// Returns -1 when no override cursor is set, so checks can tell "none" apart from any real shape
// value.
int overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

QImage render(QWidget *widget)
{
    // Polishing first applies the style sheet before grabbing. The format conversion makes both
    // grabs comparable pixel by pixel.
    widget->ensurePolished();
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class tst_SmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cursorWhileHovering_data();
    void cursorWhileHovering();
    void cursorBetweenTwoDisabledControls();
    void everyLeavePops();
    void stateChangeUnderPointerWaitsForLeave_data();
    void stateChangeUnderPointerWaitsForLeave();
    void classesKeepTheirBaseMetaObjects();

    void imageViewLabelPaintsAsScaledLabel_data();
    void imageViewLabelPaintsAsScaledLabel();

private:
    QTemporaryDir m_pictures;
};

void tst_SmallWidgets::init()
{
    // Guards against cursors left by an earlier test, which would make the shape checks
    // meaningless.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_SmallWidgets::cleanup()
{
    // Pops every remaining entry, however many a failed check left behind.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void tst_SmallWidgets::cursorWhileHovering_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("forbidden");
    QTest::newRow("disabled title button") << "btnClose" << true;
    QTest::newRow("disabled check box") << "removeUserData" << true;
    // The name is given in `cursorWhileHovering`, not by the fixture, so only that test can look
    // it up.
    QTest::newRow("check box in disabled panel") << "inPanel" << true;
    QTest::newRow("enabled button") << "enabledButton" << false;
    QTest::newRow("enabled check box") << "removeGameRes" << false;
}

void tst_SmallWidgets::cursorWhileHovering()
{
    QFETCH(QString, name);
    QFETCH(bool, forbidden);
    HoverFixture f;
    // These two widgets get names only here so the data rows can reach them through `byName`.
    f.enabledButton->setObjectName(QStringLiteral("enabledButton"));
    f.checkBoxInDisabledPanel->setObjectName(QStringLiteral("inPanel"));
    QVERIFY(f.open());
    f.pointAt(f.empty);
    // Baseline: with the pointer on the empty strip, no override cursor may be set.
    QCOMPARE(overrideShape(), -1);

    f.pointAt(f.byName(name));
    QCOMPARE(overrideShape(), forbidden ? int(Qt::ForbiddenCursor) : -1);
    f.pointAt(f.empty);
    QCOMPARE(overrideShape(), -1);
}

void tst_SmallWidgets::cursorBetweenTwoDisabledControls()
{
    HoverFixture f;
    QVERIFY(f.open());
    f.pointAt(f.empty);
    f.pointAt(f.disabledButton);
    f.pointAt(f.otherDisabledButton);
    // Moving straight from one disabled button to the next must still show the forbidden cursor,
    // with no gap between them.
    QCOMPARE(overrideShape(), int(Qt::ForbiddenCursor));
    f.pointAt(f.disabledCheckBox);
    QCOMPARE(overrideShape(), int(Qt::ForbiddenCursor));
    // One leave takes the cursor back: the entries did not pile up.
    f.pointAt(f.empty);
    QCOMPARE(overrideShape(), -1);
}

void tst_SmallWidgets::everyLeavePops()
{
    HoverFixture f;
    QVERIFY(f.open());
    // Nothing else in the program sets an override cursor; leaving pops without looking.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Entering an enabled button pushes nothing, so the wait cursor set above is still the top
    // entry.
    f.pointAt(f.enabledButton);
    QCOMPARE(overrideShape(), int(Qt::WaitCursor));
    f.pointAt(f.empty);
    QCOMPARE(overrideShape(), -1);
}

void tst_SmallWidgets::stateChangeUnderPointerWaitsForLeave_data()
{
    QTest::addColumn<bool>("enabledOnEntry");
    QTest::newRow("disabled while hovered") << true;
    QTest::newRow("enabled while hovered") << false;
}

void tst_SmallWidgets::stateChangeUnderPointerWaitsForLeave()
{
    QFETCH(bool, enabledOnEntry);
    HoverFixture f;
    QVERIFY(f.open());
    QWidget *target = f.enabledCheckBox;
    // The row with `true` starts enabled and is disabled while hovered. The row with `false` does
    // the reverse.
    target->setEnabled(enabledOnEntry);
    f.pointAt(f.empty);
    f.pointAt(target);
    const int onEntry = overrideShape();
    QCOMPARE(onEntry, enabledOnEntry ? -1 : int(Qt::ForbiddenCursor));

    target->setEnabled(!enabledOnEntry);
    // Delivers any pending events caused by the state change before the cursor is read.
    QCoreApplication::processEvents();
    // The cursor chosen on entry must stay until the pointer leaves, whatever the widget's new
    // state.
    QCOMPARE(overrideShape(), onEntry);
    f.pointAt(f.empty);
    QCOMPARE(overrideShape(), -1);
}

void tst_SmallWidgets::classesKeepTheirBaseMetaObjects()
{
    ToolTipButton button;
    DisabledCheckBox checkBox;
    ImageViewLabel label;
    // The subclasses must report their Qt base class names through `metaObject()`.
    QCOMPARE(button.metaObject()->className(), "QPushButton");
    QCOMPARE(checkBox.metaObject()->className(), "QCheckBox");
    QCOMPARE(label.metaObject()->className(), "QLabel");
    // A freshly constructed `ImageViewLabel` must already scale its contents.
    QVERIFY(label.hasScaledContents());
}

void tst_SmallWidgets::imageViewLabelPaintsAsScaledLabel_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<bool>("withPixmap");
    QTest::addColumn<QString>("text");

    // The picture is written once here and read by the test function. It lives in `m_pictures`, a
    // member, so the file lasts for every row.
    QVERIFY(m_pictures.isValid());
    QImage picture(64, 40, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 64, 40);
    // The end colour is partly transparent, so the compared images also cover alpha blending.
    gradient.setColorAt(0, QColor(200, 30, 30, 255));
    gradient.setColorAt(1, QColor(30, 30, 200, 120));
    painter.fillRect(picture.rect(), gradient);
    // The painter must release the image before it is saved.
    painter.end();
    const QString file = m_pictures.filePath(QStringLiteral("bg.png"));
    QVERIFY(picture.save(file));

    QTest::newRow("pixmap stretched") << QString() << true << QString();
    QTest::newRow("text") << QString() << false << QStringLiteral("Uninstalling");
    QTest::newRow("border image")
        << QStringLiteral("#labelBg{border-image: url(%1); border-radius: 12px;}").arg(file)
        << false << QString();
    QTest::newRow("bundled background")
        << QStringLiteral("#labelBg{border-image: url(:/bg/uninstalling_background.png); "
                          "border-radius: 12px;}")
        << false << QString();
}

void tst_SmallWidgets::imageViewLabelPaintsAsScaledLabel()
{
    QFETCH(QString, styleSheet);
    QFETCH(bool, withPixmap);
    QFETCH(QString, text);
    ImageViewLabel label;
    QLabel plain;
    plain.setScaledContents(true);
    // Both labels get exactly the same name, style sheet, content and size, so the only difference
    // left is the class.
    for (QLabel *l : {static_cast<QLabel *>(&label), &plain}) {
        l->setObjectName(QStringLiteral("labelBg"));
        l->setStyleSheet(styleSheet);
        if (withPixmap)
            l->setPixmap(QPixmap(m_pictures.filePath(QStringLiteral("bg.png"))));
        else
            l->setText(text);
        l->resize(400, 240);
    }
    const QImage image = render(&label);
    QCOMPARE(image, render(&plain));
    // Not trivially equal: something was drawn.
    QLabel empty;
    empty.resize(label.size());
    // A bare label of the same size must render differently. Otherwise two blank grabs would pass
    // the comparison.
    QVERIFY(image != render(&empty));
}

QRV_TEST_MAIN(tst_SmallWidgets)
#include "tst_smallwidgets.moc"
