// The uninstall engine on an installation of realistic size (20 version folders of 1,000 small
// files, one game of 50,000 files in nested folders), once with the game spared and once with
// it removed, side by side with `rm -rf` of an identical copy of what the engine removes. Both
// trees are written the same way and synced together before either removal, and the order
// alternates between repetitions, so neither side meets a warmer or colder tree.
//
// The engine's time runs from its start to its progress value 95, after which only its fixed
// one-second pause is left. "log" runs it with the debug log written to a file, as "--debug"
// does; "quiet" with the log handler installed but no log file, as without it.
//
// --files_per_folder=N (100) shrinks every folder of both trees, for a quick check of the
// benchmark itself. The sandbox (about 470 MB at full size) is removed on every way out: at the
// end, when the benchmark stops on a failure, on an uncaught exception and on SIGINT, SIGTERM,
// SIGHUP or SIGQUIT.
#include "datacenter.h"
#include "debuglog.h"
#include "enginesandbox.h"
#include "registrysettings.h"
#include "sandboxcheck.h"
#include "testsandbox.h"
#include "uninstallengine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int filesPerFolder = 100;

// The sandbox's path, copied where a signal handler can reach it without allocating.
char sandboxRoot[PATH_MAX];

// The processes this one started (the stager, rm) end first: they could still be writing in the
// sandbox. Only calls that are safe in a signal handler, as in removeSandbox().
void endChildren()
{
    char path[64] = "/proc/self/task/";
    size_t at = std::strlen(path);
    char digits[16];
    int count = 0;
    for (long pid = long(getpid()); pid > 0; pid /= 10)
        digits[count++] = char('0' + pid % 10);
    while (count > 0)
        path[at++] = digits[--count];
    std::memcpy(path + at, "/children", sizeof "/children");
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return;
    char list[4096];
    const ssize_t size = read(fd, list, sizeof list - 1);
    close(fd);
    long child = 0;
    for (ssize_t i = 0; i <= size; ++i) {
        if (i < size && list[i] >= '0' && list[i] <= '9') {
            child = child * 10 + (list[i] - '0');
            continue;
        }
        if (child > 0) {
            kill(pid_t(child), SIGKILL);
            while (waitpid(pid_t(child), nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        child = 0;
    }
}

// rm -rf of the sandbox in a child process.
void removeSandbox()
{
    if (!sandboxRoot[0])
        return;
    endChildren();
    const pid_t child = fork();
    if (child == 0) {
        char rm[] = "rm", rf[] = "-rf", end[] = "--";
        char *const args[] = {rm, rf, end, sandboxRoot, nullptr};
        char *const noEnvironment[] = {nullptr};
        execve("/bin/rm", args, noEnvironment);
        _exit(127);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void stop(const char *line)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line);
    removeSandbox();
    std::_Exit(1);
}

// The program's handler, for the debug log; a failure of the benchmark is said on standard error
// (the program's handler drops every line without a log file) and ends it without an abort.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    debugMessageHandler(type, context, message);
    if (type == QtFatalMsg)
        stop(message.toLocal8Bit().constData());
}

pthread_t mainThread;

void endedBySignal(int signal)
{
    // The trees are written on the main thread: it must stand still while they go.
    if (!pthread_equal(pthread_self(), mainThread)) {
        pthread_kill(mainThread, signal);
        return;
    }
    removeSandbox();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void removeSandboxOnEveryWayOut(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    if (path.size() >= int(sizeof sandboxRoot))
        qFatal("the sandbox's path is too long: %s", path.constData());
    std::memcpy(sandboxRoot, path.constData(), size_t(path.size()) + 1);
    mainThread = pthread_self();

    std::set_terminate([] {
        QByteArray line = "bench_uninstallengine: ended by an uncaught exception";
        try {
            if (std::exception_ptr thrown = std::current_exception())
                std::rethrow_exception(thrown);
        } catch (const std::exception &e) {
            line += QByteArray(": ") + e.what();
        } catch (...) {
        }
        stop(line.constData());
    });
    struct sigaction action = {};
    action.sa_handler = endedBySignal;
    sigemptyset(&action.sa_mask);
    const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int s : caught)
        sigaddset(&action.sa_mask, s);
    for (int s : caught)
        sigaction(s, &action, nullptr);
}

// Takes --files_per_folder=N out of the arguments, before the benchmark library reads them.
void takeSizeArgument(int &argc, char **argv)
{
    const QByteArray prefix = "--files_per_folder=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (!arg.startsWith(prefix)) {
            argv[kept++] = argv[i];
            continue;
        }
        bool ok = false;
        filesPerFolder = arg.mid(prefix.size()).toInt(&ok);
        if (!ok || filesPerFolder < 1) {
            std::fprintf(stderr, "bench_uninstallengine: %s is not a positive number of files\n",
                         argv[i]);
            std::exit(2);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
}

void writeFiles(const QString &dir, int count)
{
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        QFile file(dir + QStringLiteral("/f%1.dat").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write("0123456789abcdef\n") != 17)
            qFatal("cannot write in %s", qPrintable(dir));
    }
}

// The launcher's version folders and one game under `installDir`.
void writeTree(const QString &installDir)
{
    for (int v = 0; v < 20; ++v) {
        const QString version = installDir + QStringLiteral("/2.%1.0.%2").arg(v / 10).arg(v);
        for (int d = 0; d < 10; ++d)
            writeFiles(version + QStringLiteral("/res/d%1").arg(d), filesPerFolder);
    }
    const QString game = installDir + QStringLiteral("/games/ember");
    for (int a = 0; a < 50; ++a) {
        for (int b = 0; b < 10; ++b)
            writeFiles(game + QStringLiteral("/pak%1/chunk%2").arg(a).arg(b), filesPerFolder);
    }
}

QStringList removedByEngine(const QString &installDir, bool removeGame)
{
    QStringList targets;
    for (int v = 0; v < 20; ++v)
        targets << installDir + QStringLiteral("/2.%1.0.%2").arg(v / 10).arg(v);
    if (removeGame)
        targets << installDir + QStringLiteral("/games");
    return targets;
}

double runEngine(const QString &installDir, bool removeGame)
{
    UnInstallEngine::Choices choices;
    choices.removeGameRes = removeGame;
    choices.removeUserData = true;
    QElapsedTimer timer;
    double seconds = 0;
    timer.start();
    UnInstallEngine::run(installDir, choices, [&](int value) {
        if (value == 95)
            seconds = timer.nsecsElapsed() / 1e9;
    });
    return seconds;
}

double runRm(const QStringList &targets)
{
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("rm"), QStringList {QStringLiteral("-rf")} + targets) != 0)
        qFatal("rm failed");
    return timer.nsecsElapsed() / 1e9;
}

void engineAgainstRm(benchmark::State &state, bool removeGame, bool logToFile)
{
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        EngineSandbox sandbox(QStringLiteral("bench-%1").arg(round), StagedLauncher::demoConfig());
        if (!sandbox.isValid())
            qFatal("%s", qPrintable(sandbox.errorString()));
        const QString engineDir = sandbox.installDir();
        const QString copyDir = sandbox.path(QStringLiteral("copy"));
        const QString violation = sandbox.violation({copyDir});
        if (!violation.isEmpty())
            qFatal("%s", qPrintable(violation));
        writeTree(engineDir);
        writeTree(copyDir);
        ::sync();

        QFile log(sandbox.path(QStringLiteral("output.txt")));
        QTextStream stream(&log);
        if (logToFile) {
            log.open(QIODevice::WriteOnly);
            debugLogStream = &stream;
        }
        double engine = 0;
        double rm = 0;
        if (round % 2) {
            engine = runEngine(engineDir, removeGame);
            rm = runRm(removedByEngine(copyDir, removeGame));
        } else {
            rm = runRm(removedByEngine(copyDir, removeGame));
            engine = runEngine(engineDir, removeGame);
        }
        debugLogStream = nullptr;
        for (const QString &target : removedByEngine(engineDir, removeGame)) {
            if (QFileInfo::exists(target))
                qFatal("the engine left %s", qPrintable(target));
        }
        state.SetIterationTime(engine);
        state.counters["rm_rf_s"] = rm;
        state.counters["engine_s"] = engine;
        state.counters["ratio"] = engine / rm;
        if (sandboxViolation({sandbox.root()}).isEmpty())
            QDir(sandbox.root()).removeRecursively();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK_CAPTURE(engineAgainstRm, spared_quiet, false, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineAgainstRm, removed_quiet, true, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineAgainstRm, removed_log, true, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(4)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    takeSizeArgument(argc, argv);
    removeSandboxOnEveryWayOut(TestSandbox::current().root());
    QApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
