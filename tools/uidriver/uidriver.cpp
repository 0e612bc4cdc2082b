#include "uidriver.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

const QSize UiDriver::firstPageSize(600, 332);
const QSize UiDriver::runPageSize(800, 480);
const QSize UiDriver::messageBoxSize(400, 220);

namespace {

// Points of the forms, in window coordinates. The buttons of a row stand right-aligned in a
// layout with 32-pixel margins, so the right-most button's right edge is fixed whatever its
// text; a point 6 pixels inside that edge and on the row's middle line lies inside it.
const int inset = 6;

// First page: buttonWidget at y 230, 601 wide, margins 32, buttons 36 high.
const int firstPageRowY = 230 + 32 + 36 / 2;
const int firstPageOkRight = 601 - 32;
// The check boxes' 20-pixel indicators: checkboxFrame's left margin inside uninstallWidget,
// which follows the 120-pixel icon and the 16-pixel spacing after mainFrame's 32-pixel margin.
const QPoint gameResourcesBox(32 + 120 + 16 + 15 + 10, 178);
const QPoint userDataBox(32 + 120 + 16 + 15 + 10, 212);

// Message box: buttonFrame at y 120, 400 wide, margins 32, buttons 36 high.
const int boxRowY = 120 + 32 + 36 / 2;
const int boxOkRight = 400 - 32;

// Finished page: one centred button, 48 high, at the foot of frmButton (y 330, 104 high, the
// button row's bottom margin 2).
const QPoint finishedButton(800 / 2, 330 + 104 - 2 - 48 / 2);

// Row and column gap between Cancel and OK.
const int buttonSpacing = 16;

bool isOkYellow(const QColor &c)
{
    return c.red() > 200 && c.green() > 150 && c.blue() < 120;
}

} // namespace

UiDriver::UiDriver(const QString &display, qint64 pid)
    : m_xdo(display)
    , m_pid(pid)
{ }

bool UiDriver::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool UiDriver::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(25);
    }
    return true;
}

QRect UiDriver::windowOfSize(const QSize &size) const
{
    for (qulonglong window : m_xdo.visibleWindows(m_pid)) {
        const QRect rect = m_xdo.geometry(window);
        if (rect.size() == size)
            return rect;
    }
    return {};
}

QRect UiDriver::mainWindow() const
{
    const QRect first = windowOfSize(firstPageSize);
    return first.isNull() ? windowOfSize(runPageSize) : first;
}

QRect UiDriver::messageBox() const
{
    return windowOfSize(messageBoxSize);
}

bool UiDriver::waitForMainWindow(const QSize &size)
{
    if (waitUntil([&] { return !windowOfSize(size).isNull(); }, m_timeoutMs))
        return true;
    return fail(QStringLiteral("no %1x%2 window of the program appeared")
                    .arg(size.width())
                    .arg(size.height()));
}

bool UiDriver::waitForMessageBox()
{
    if (waitUntil([&] { return !messageBox().isNull(); }, m_timeoutMs))
        return true;
    return fail(QStringLiteral("no message box appeared"));
}

bool UiDriver::waitForMessageBoxClosed()
{
    if (waitUntil([&] { return messageBox().isNull(); }, m_timeoutMs))
        return true;
    return fail(QStringLiteral("the message box stayed open"));
}

int UiDriver::logLineCount(const QString &text) const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    const QByteArray needle = text.toUtf8();
    for (const QByteArray &line : file.readAll().split('\n'))
        count += line.contains(needle) ? 1 : 0;
    return count;
}

bool UiDriver::waitForLogLine(const QString &text, int count)
{
    if (waitUntil([&] { return logLineCount(text) >= count; }, m_timeoutMs))
        return true;
    return fail(QStringLiteral("the log %1 never held \"%2\" %3 times").arg(m_log, text).arg(count));
}

bool UiDriver::waitForReporterIdleAfter(const QString &text)
{
    const auto idle = [&] {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = file.readAll().split('\n');
        const QByteArray marker = text.toUtf8();
        bool marked = false;
        bool answered = false;
        for (const QByteArray &line : lines) {
            if (line.contains(marker)) {
                marked = true;
                answered = false;
            } else if (line.contains("Reporter success") || line.contains("Reporter failed")) {
                answered = marked;
            }
        }
        return answered;
    };
    if (waitUntil(idle, m_timeoutMs))
        return true;
    return fail(QStringLiteral("no batch was answered after \"%1\" in %2").arg(text, m_log));
}

bool UiDriver::clickIn(const QRect &window, const QPoint &point, const char *what)
{
    if (window.isNull())
        return fail(QStringLiteral("no window to click %1 in").arg(QLatin1String(what)));
    if (!m_xdo.click(window.topLeft() + point))
        return fail(m_xdo.errorString());
    return true;
}

int UiDriver::okButtonLeft(const QRect &window, int right, int rowY) const
{
    // A line 4 pixels below the button's top edge: above its text, below its rounded corners.
    const int y = rowY - 36 / 2 + 4;
    const QImage line = m_xdo.capture(QRect(window.x(), window.y() + y, right, 1));
    if (line.isNull() || line.width() < right)
        return -1;
    int x = right - inset;
    if (!isOkYellow(line.pixelColor(x, 0)))
        return -1;
    while (x > 0 && isOkYellow(line.pixelColor(x - 1, 0)))
        --x;
    return x;
}

// Cancel stands left of OK, whose width follows its text: its right edge is found in the
// picture of the row, as OK's left edge less the spacing.
bool UiDriver::clickLeftOfOk(const QRect &window, int okRight, int rowY, const char *what)
{
    if (window.isNull())
        return fail(QStringLiteral("no window to click %1 in").arg(QLatin1String(what)));
    const int okLeft = okButtonLeft(window, okRight, rowY);
    if (okLeft < 0)
        return fail(QStringLiteral("no OK button seen beside %1").arg(QLatin1String(what)));
    // OK's rounded corner starts its yellow a pixel or two inside its edge.
    return clickIn(window, QPoint(okLeft - 2 - buttonSpacing - inset, rowY), what);
}

bool UiDriver::clickFirstPageOk()
{
    return clickIn(windowOfSize(firstPageSize), QPoint(firstPageOkRight - inset, firstPageRowY),
                   "OK");
}

bool UiDriver::clickFirstPageCancel()
{
    return clickLeftOfOk(windowOfSize(firstPageSize), firstPageOkRight, firstPageRowY, "Cancel");
}

bool UiDriver::clickGameResources()
{
    return clickIn(windowOfSize(firstPageSize), gameResourcesBox, "Also Delete Game Resources");
}

bool UiDriver::clickUserData()
{
    return clickIn(windowOfSize(firstPageSize), userDataBox, "Clear User Data");
}

bool UiDriver::clickBoxOk()
{
    return clickIn(messageBox(), QPoint(boxOkRight - inset, boxRowY), "the box's OK");
}

bool UiDriver::clickBoxCancel()
{
    return clickLeftOfOk(messageBox(), boxOkRight, boxRowY, "the box's Cancel");
}

bool UiDriver::clickFinishedButton()
{
    return clickIn(windowOfSize(runPageSize), finishedButton, "the finished page's button");
}

QList<UiDriver::Event> UiDriver::receivedEvents(const QString &eventsFile)
{
    QList<Event> events;
    QFile file(eventsFile);
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (!event.isEmpty())
            events << ReceivedEvent::fromJson(event);
    }
    return events;
}

bool UiDriver::waitForTelemetry(const QString &eventsFile, const QString &receiverLog,
                                const QString &action, const QString &page)
{
    const auto settled = [&] {
        bool received = false;
        for (const Event &event : receivedEvents(eventsFile))
            received = received
                || (event.action == action && event.params.value(QStringLiteral("page")) == page);
        if (!received)
            return false;
        QFile file(receiverLog);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        int answered = 0;
        for (const QByteArray &line : file.readAll().split('\n'))
            answered += line.contains("stored") || line.contains("refused") ? 1 : 0;
        return answered
            == logLineCount(QStringLiteral("Reporter success"))
            + logLineCount(QStringLiteral("Reporter failed"));
    };
    if (waitUntil(settled, m_timeoutMs))
        return true;
    return fail(QStringLiteral("the telemetry of %1 \"%2\" never settled").arg(action, page));
}
