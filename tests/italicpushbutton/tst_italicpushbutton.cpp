/*
 * Pixel tests for ItalicPushButton. Each test styles the button, and any plain QPushButton it is
 * compared with, through prepare, then grabs it into an ARGB32 image with render. Images are
 * either compared exactly or passed to measureCaption, which finds the red caption pixels and fits
 * a line through their per-row centres. At angle zero, and with no text, the italic button is
 * expected to match a plain button pixel for pixel; with an angle, the fitted slope is expected to
 * equal that angle.
 */
#include "italicpushbutton.h"
#include "testsandbox.h"

#include <QFile>
#include <QMetaProperty>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

// Pure red, so redness can tell caption pixels from the grey panel; several tests also compare
// pixels against it exactly.
const QColor captionColour(255, 0, 0);

// The same look for both buttons of a comparison: a fixed style, size, font and palette.
void prepare(QPushButton *button, const QString &text, const QString &styleSheet = QString())
{
    // One style object is shared by every prepared button, so italic and plain buttons are drawn
    // by the same style whatever the platform default is.
    static QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    button->setStyle(fusion);
    button->setText(text);
    button->setStyleSheet(styleSheet);
    QFont font = button->font();
    // Pixel size rather than point size, so glyph size does not depend on screen resolution.
    font.setPixelSize(28);
    button->setFont(font);
    QPalette palette = button->palette();
    // Both roles get the caption colour, so the caption is red whichever role the painting reads.
    palette.setColor(QPalette::Text, captionColour);
    palette.setColor(QPalette::ButtonText, captionColour);
    button->setPalette(palette);
    // A fixed size gives both grabs equal dimensions; a QImage comparison also fails on a size
    // mismatch.
    button->resize(220, 64);
}

QImage render(QWidget *widget)
{
    // Polishing first puts style-sheet settings, including qproperty- values, into effect before
    // the grab.
    widget->ensurePolished();
    // Converting to one format makes image comparisons depend on pixels only, not on the format
    // each grab happened to have.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// How much of the caption colour a pixel carries (0 for the grey panel, 255 for pure red).
int redness(QRgb pixel)
{
    // Pure red (255,0,0) gives 255 and grey (200,200,200) gives 0. A pixel with more green or blue
    // than red goes negative. Anti-aliased edges blended with grey fall in between, and the
    // threshold of measureCaption cuts them off.
    return qRed(pixel) - qMax(qGreen(pixel), qBlue(pixel));
}

struct Caption
{
    // The union of one-pixel rects, which is the bounding box of all caption pixels; it stays a
    // null rect when none are found.
    QRect bounds;
    double slope = 0; // horizontal shift of the caption per row downwards
    // Total caption pixels over all rows; tests use it to tell whether any caption was found.
    int pixels = 0;
};

// Fits a line through the centre of the caption-coloured pixels of each row.
Caption measureCaption(const QImage &image, int threshold = 100)
{
    Caption caption;
    // Each point holds the row in x and the centre column in y, so the fit below regresses column
    // on row.
    QVector<QPointF> centres;
    for (int y = 0; y < image.height(); ++y) {
        double sum = 0;
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            // The default threshold of 100 counts only strongly red pixels; a caller can pass a
            // lower value to count faint red too.
            if (redness(image.pixel(x, y)) > threshold) {
                sum += x;
                ++count;
                caption.bounds |= QRect(x, y, 1, 1);
            }
        }
        caption.pixels += count;
        // Rows with no caption pixels are left out, so blank rows above and below the text do not
        // pull the fit.
        if (count)
            centres.append(QPointF(y, sum / count));
    }
    // my is the mean row and mx the mean centre column, read from the swapped point fields.
    double my = 0, mx = 0;
    for (const QPointF &c : centres) {
        my += c.x();
        mx += c.y();
    }
    // qMax(1, ...) avoids dividing by zero when no row had caption pixels; both means then stay 0.
    my /= qMax(1, centres.size());
    mx /= qMax(1, centres.size());
    // Least squares: slope = Σ(row−my)(col−mx) / Σ(row−my)². For example, centres at column 110 on
    // row 20 and column 106 on row 40 give my 30, mx 108, num −40 and den 200, so the slope is
    // −0.2 and the top lies to the right.
    double num = 0, den = 0;
    for (const QPointF &c : centres) {
        num += (c.x() - my) * (c.y() - mx);
        den += (c.x() - my) * (c.x() - my);
    }
    // With zero or one caption row den is 0, and the slope is reported as 0.
    caption.slope = den > 0 ? num / den : 0;
    return caption;
}

} // namespace

class tst_ItalicPushButton : public QObject
{
    Q_OBJECT

private slots:
    void property();
    void angleZeroPaintsAsPushButton_data();
    void angleZeroPaintsAsPushButton();
    void captionIsSheared_data();
    void captionIsSheared();
    void captionIsBlackWhilePressed();
    void panelOnlyWithoutText_data();
    void panelOnlyWithoutText();
    void ampersandIsDrawnAsCharacter();
    void italicFontIsStraightenedFirst();
    void settingTheAngleDoesNotRepaint();
};

// Checks that italicAngle is a float property without a notify signal, that it defaults to 0 and
// that it can be set through setProperty and from a style sheet.
void tst_ItalicPushButton::property()
{
    ItalicPushButton button;
    QCOMPARE(button.italicAngle(), 0.0f);
    const QMetaObject *meta = button.metaObject();
    QCOMPARE(meta->className(), "ItalicPushButton");
    QCOMPARE(meta->superClass(), &QPushButton::staticMetaObject);
    const QMetaProperty property = meta->property(meta->indexOfProperty("italicAngle"));
    QVERIFY(property.isValid());
    QCOMPARE(property.userType(), int(QMetaType::Float));
    QVERIFY(!property.hasNotifySignal());
    // The double −0.2 is converted to the float property type, so the read-back is compared
    // against the float −0.2f.
    QVERIFY(button.setProperty("italicAngle", -0.2));
    QCOMPARE(button.italicAngle(), -0.2f);

    // Reachable from a style sheet as well.
    ItalicPushButton styled;
    styled.setStyleSheet(QStringLiteral("ItalicPushButton { qproperty-italicAngle: 0.35; }"));
    // qproperty- values are applied during polish, so the property is read only after
    // ensurePolished.
    styled.ensurePolished();
    QCOMPARE(styled.italicAngle(), 0.35f);
}

void tst_ItalicPushButton::angleZeroPaintsAsPushButton_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("enabled");
    const QString sheet = QStringLiteral(
        "#btnOk{color: rgba(22, 23, 26, 1); background-color: rgba(255, 219, 41, 1); "
        "border-radius: 12px; font-size: 18px; padding: 0px 32px;}"
        "#btnOk:pressed{background-color: rgba(245, 196, 0, 1);}");
    // The object name matters only for the #btnOk selectors of the sheet; "btn" is matched by none
    // of them.
    QTest::newRow("plain style") << "btn" << QString() << false << true;
    QTest::newRow("plain style, held down") << "btn" << QString() << true << true;
    QTest::newRow("plain style, disabled") << "btn" << QString() << false << false;
    QTest::newRow("style sheet") << "btnOk" << sheet << false << true;
    QTest::newRow("style sheet, held down") << "btnOk" << sheet << true << true;
    // Read from the resource system; if the resource is missing the data function fails here.
    QFile app(QStringLiteral(":/qss/app.css"));
    QVERIFY(app.open(QIODevice::ReadOnly));
    QTest::newRow("application style sheet")
        << "btnOk" << QString::fromUtf8(app.readAll()) << false << true;
}

void tst_ItalicPushButton::angleZeroPaintsAsPushButton()
{
    QFETCH(QString, objectName);
    QFETCH(QString, styleSheet);
    QFETCH(bool, down);
    QFETCH(bool, enabled);
    // The italic angle is left at its default of 0; both buttons are prepared identically, so any
    // difference comes from the italic button's painting.
    ItalicPushButton italic;
    QPushButton plain;
    for (QPushButton *button : {static_cast<QPushButton *>(&italic), &plain}) {
        button->setObjectName(objectName);
        prepare(button, QStringLiteral("Confirm"), styleSheet);
        button->setDown(down);
        button->setEnabled(enabled);
    }
    QCOMPARE(render(&italic), render(&plain));
}

void tst_ItalicPushButton::captionIsSheared_data()
{
    QTest::addColumn<float>("angle");
    QTest::newRow("forward") << -0.2f;
    QTest::newRow("backward") << 0.2f;
    QTest::newRow("strong forward") << -0.5f;
}

// Vertical strokes in "HIIH" make the per-row centres follow the shear. The upright check first
// shows that the measurement finds enough pixels and reads a slope near 0 on unsheared text.
void tst_ItalicPushButton::captionIsSheared()
{
    QFETCH(float, angle);
    ItalicPushButton button;
    prepare(&button, QStringLiteral("HIIH"));
    const Caption upright = measureCaption(render(&button));
    QVERIFY(upright.pixels > 100);
    QVERIFY(qAbs(upright.slope) < 0.03);

    button.setItalicAngle(angle);
    const QImage image = render(&button);
    const Caption sheared = measureCaption(image);
    // A negative angle moves the top of the caption to the right.
    QVERIFY2(qAbs(sheared.slope - angle) < 0.06, qPrintable(QString::number(sheared.slope)));
    // Centred in the button, drawn in the palette's text colour, over the usual panel.
    QVERIFY(qAbs(sheared.bounds.center().x() - button.width() / 2) <= 3);
    // The caption's centre may be off by a few pixels from the button's centre, because of glyph
    // metrics and the shear.
    QVERIFY(qAbs(sheared.bounds.center().y() - button.height() / 2) <= 4);
    // A shear shifts rows sideways but not up or down, so the caption height should change by at
    // most 2 px.
    QVERIFY(qAbs(sheared.bounds.height() - upright.bounds.height()) <= 2);
    const QPoint core = sheared.bounds.center();
    // Searches the centre column, and a column 4 px inside the left edge, for one pixel exactly in
    // the caption colour, to show the text is drawn in that colour and not only as blended edges.
    bool fullColour = false;
    for (int y = sheared.bounds.top(); y <= sheared.bounds.bottom() && !fullColour; ++y)
        fullColour = QColor(image.pixel(core.x(), y)) == captionColour
            || QColor(image.pixel(sheared.bounds.left() + 4, y)) == captionColour;
    QVERIFY(fullColour);
    // A second grab of the same button must give the same corner pixel, well away from the
    // caption.
    QCOMPARE(image.pixel(2, 2), render(&button).pixel(2, 2));
}

void tst_ItalicPushButton::captionIsBlackWhilePressed()
{
    ItalicPushButton button;
    prepare(&button, QStringLiteral("HIIH"));
    button.setItalicAngle(-0.2f);
    const QImage releasedImage = render(&button);
    const Caption released = measureCaption(releasedImage);

    button.setDown(true);
    const QImage pressed = render(&button);
    // Threshold 20 catches even faint red: while held down, no reddish pixel may remain anywhere.
    QCOMPARE(measureCaption(pressed, 20).pixels, 0);
    // Where the caption fully covered the panel in its own colour, it is now pure black.
    int covered = 0;
    int black = 0;
    // Only pixels that were exactly caption-coloured when released are checked, so blended edge
    // pixels do not count.
    for (int y = released.bounds.top(); y <= released.bounds.bottom(); ++y) {
        for (int x = released.bounds.left(); x <= released.bounds.right(); ++x) {
            if (QColor(releasedImage.pixel(x, y)) == captionColour) {
                ++covered;
                black += pressed.pixel(x, y) == qRgb(0, 0, 0);
            }
        }
    }
    // Requires enough covered pixels so the equality below is not met trivially.
    QVERIFY(covered > 50);
    QCOMPARE(black, covered);

    // Held down while disabled: back to the palette's colour.
    button.setEnabled(false);
    QPalette palette = button.palette();
    // The disabled Text colour is set to red; getting back more than half of the released pixel
    // count shows that colour is used instead of black.
    palette.setColor(QPalette::Disabled, QPalette::Text, captionColour);
    button.setPalette(palette);
    QVERIFY(measureCaption(render(&button)).pixels > released.pixels / 2);
}

void tst_ItalicPushButton::panelOnlyWithoutText_data()
{
    QTest::addColumn<bool>("withIcon");
    QTest::newRow("no text") << false;
    QTest::newRow("icon, no text") << true;
}

// With empty text and a −0.2 angle, the italic button, with or without an icon, must match a plain
// button that has no icon at all.
void tst_ItalicPushButton::panelOnlyWithoutText()
{
    QFETCH(bool, withIcon);
    ItalicPushButton italic;
    prepare(&italic, QString());
    italic.setItalicAngle(-0.2f);
    if (withIcon) {
        QPixmap icon(16, 16);
        icon.fill(Qt::blue);
        italic.setIcon(QIcon(icon));
    }
    QPushButton plain;
    prepare(&plain, QString());
    QCOMPARE(render(&italic), render(&plain));
}

void tst_ItalicPushButton::ampersandIsDrawnAsCharacter()
{
    ItalicPushButton withAmpersand;
    prepare(&withAmpersand, QStringLiteral("H&H"));
    withAmpersand.setItalicAngle(-0.2f);
    ItalicPushButton without;
    prepare(&without, QStringLiteral("HH"));
    without.setItalicAngle(-0.2f);
    // "H&H" must be wider than "HH" by the advance of '&', within 3 px, so the ampersand is drawn
    // as a character and not consumed as a mnemonic marker.
    const int ampersand = QFontMetrics(withAmpersand.font()).horizontalAdvance(QLatin1Char('&'));
    const int wider = measureCaption(render(&withAmpersand)).bounds.width()
        - measureCaption(render(&without)).bounds.width();
    QVERIFY2(qAbs(wider - ampersand) <= 3, qPrintable(QString::number(wider)));
}

// The font is made italic before the shear, yet the fitted slope must still be close to −0.2, so
// the font's own slant is not added on top of the shear.
void tst_ItalicPushButton::italicFontIsStraightenedFirst()
{
    ItalicPushButton button;
    prepare(&button, QStringLiteral("HIIH"));
    QFont font = button.font();
    font.setStyle(QFont::StyleItalic);
    button.setFont(font);
    button.setItalicAngle(-0.2f);
    const Caption caption = measureCaption(render(&button));
    QVERIFY2(qAbs(caption.slope + 0.2) < 0.06, qPrintable(QString::number(caption.slope)));
}

namespace {
// Counts paint events reaching the watched widget; it returns false, so each event is still
// delivered and painted.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The bool is added as 0 or 1, one count per paint event.
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

void tst_ItalicPushButton::settingTheAngleDoesNotRepaint()
{
    ItalicPushButton button;
    prepare(&button, QStringLiteral("HIIH"));
    button.show();
    // Waits until the window is exposed, so its first paints happen before counting starts.
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    PaintCounter counter;
    button.installEventFilter(&counter);
    // Flushes pending paints from showing the window; the counter is then reset so only later
    // paints count.
    QCoreApplication::processEvents();
    counter.paints = 0;
    button.setItalicAngle(-0.2f);
    // Pending events are processed so that any repaint queued by setItalicAngle would be counted.
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 0);
    // An explicit update must be counted, which shows the zero above was not caused by a counter
    // that never fires; QTRY_VERIFY polls until its timeout.
    button.update();
    QTRY_VERIFY(counter.paints > 0);
}

QRV_TEST_MAIN(tst_ItalicPushButton)
#include "tst_italicpushbutton.moc"
