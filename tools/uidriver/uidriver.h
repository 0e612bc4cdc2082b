#pragma once

#include "receivedevent.h"
#include "xdotool.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

// Takes the uninstaller's window through its screens as a person would: real clicks at points
// computed from the window's place on the screen and the forms' fixed geometry, each screen
// awaited by what the program shows (its windows, their sizes) or writes to its debug log.
class UiDriver
{
public:
    static const QSize firstPageSize; // 600 x 332
    static const QSize runPageSize; // 800 x 480, progress and finished pages
    static const QSize messageBoxSize; // 400 x 220

    UiDriver(const QString &display, qint64 pid);

    // The program's "output.txt" (it runs with --debug), for waitForLogLine.
    void setProgramLog(const QString &path) { m_log = path; }

    // Screens.
    bool waitForMainWindow(const QSize &size);
    bool waitForMessageBox();
    bool waitForMessageBoxClosed();
    // Until the debug log holds `count` lines that contain `text`.
    bool waitForLogLine(const QString &text, int count = 1);
    int logLineCount(const QString &text) const;

    // The first page.
    bool clickFirstPageOk();
    bool clickFirstPageCancel();
    bool clickGameResources();
    bool clickUserData();
    // The message box on top (running game, close launcher, last confirmation).
    bool clickBoxOk();
    bool clickBoxCancel();
    // The finished page's button.
    bool clickFinishedButton();

    QRect mainWindow() const;
    QRect messageBox() const;
    QString errorString() const { return m_error; }

    // What the telemetry receiver stored, oldest first.
    using Event = ReceivedEvent;
    static QList<Event> receivedEvents(const QString &eventsFile);
    // Until the receiver holds an event of `action` with "page" = `page`, and has answered
    // every batch it got and the program has taken every answer (its debug log says so): a
    // report made now is sent at once rather than queued behind a batch in flight.
    bool waitForTelemetry(const QString &eventsFile, const QString &receiverLog,
                          const QString &action, const QString &page);
    // Until the debug log has a batch's result ("Reporter success" or "Reporter failed") after
    // the last line that holds `text`, a line the program writes just before reports that it
    // makes in one go (the finished page's): the first of them leaves at once or waits behind
    // the batch in flight, so one batch is in flight after them, and once its result is in, a
    // report made now is sent at once with all that waits. Unlike waitForTelemetry, this does
    // not wait for those reports to arrive: behind a slow batch they go only with the next.
    bool waitForReporterIdleAfter(const QString &text);

    // Polls `condition` until it holds or `timeoutMs` pass, letting the caller's events run.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

private:
    QRect windowOfSize(const QSize &size) const;
    bool clickIn(const QRect &window, const QPoint &point, const char *what);
    // The left edge, in window coordinates, of the yellow OK button whose right edge is at
    // `right` on the row `rowY`; -1 when none is seen.
    int okButtonLeft(const QRect &window, int right, int rowY) const;
    bool clickLeftOfOk(const QRect &window, int okRight, int rowY, const char *what);
    bool fail(const QString &error);

    XDoTool m_xdo;
    qint64 m_pid;
    QString m_log;
    const int m_timeoutMs = 30000;
    QString m_error;
};
