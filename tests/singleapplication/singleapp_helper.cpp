// Usage: singleapp_helper <id> [--twice | --send]
// Prints one line per event on stdout: "first <cwd>" or "second <cwd>", then "received <text>"
// for every message; runs until stdin closes. With --twice it also checks that a second
// createApplication returns the first object ("same" or "different"). With --send it is a
// second start that says whether the owner acknowledged its "raise_window_noop"
// ("acknowledged", "not acknowledged", or "no owner") and ends.
#include "baseappmanager.h"
#include "qtsingleapplication.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

class HelperManager : public BaseAppManager
{
public:
    bool loadResources() override { return true; }
    void releaseWindows() override { }
    void showMainWindow() override { }
    void onSingleReceivedAppMessage(QString msg) override
    {
        say(QStringLiteral("received ") + msg);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    const QString id = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool twice = argc > 2 && qstrcmp(argv[2], "--twice") == 0;
    if (argc > 2 && qstrcmp(argv[2], "--send") == 0) {
        QtSingleApplication app(id, argc, argv);
        if (!app.isRunning())
            say(QStringLiteral("no owner"));
        else if (app.sendMessage(QStringLiteral("raise_window_noop"), 5000))
            say(QStringLiteral("acknowledged"));
        else
            say(QStringLiteral("not acknowledged"));
        return 0;
    }
    HelperManager manager;
    QApplication *app = manager.createApplication(argc, argv, id);
    if (!app) {
        say(QStringLiteral("second ") + QDir::currentPath());
        return 0;
    }
    say(QStringLiteral("first ") + QDir::currentPath());
    if (twice)
        say(manager.createApplication(argc, argv, id) == app ? QStringLiteral("same")
                                                             : QStringLiteral("different"));

    QSocketNotifier stdinClosed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinClosed, &QSocketNotifier::activated, app, [] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::quit();
    });
    return app->exec();
}
