#include "testsandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// scripts/demo's arguments, and the account it gives at its end (scripts/demo-account) read on a
// demo directory laid out here.
class tst_Demo : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data();
    void arguments();
    void accountNamesTheChoicesFirst_data();
    void accountNamesTheChoicesFirst();
    void accountSaysWhatEachEventMeans();

private:
    QString demoRoot(const QString &name, const QList<QJsonObject> &events);
    QStringList account(const QString &root);
};

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(text) == text.size(),
             qPrintable(path));
}

// One event as the receiver stores it.
QJsonObject sent(const QString &action, const QJsonObject &body)
{
    QJsonObject logInfo {{QStringLiteral("action_name"), action}, {QStringLiteral("c_body"), body}};
    return {{QStringLiteral("uploadContent"), QJsonObject {{QStringLiteral("logInfo"), logInfo}}}};
}

QJsonObject body(const QString &page, const QString &button, bool game, bool userData)
{
    QJsonObject b {{QStringLiteral("if_delete_game"), game ? "true" : "false"},
                   {QStringLiteral("if_delete_user_data"), userData ? "true" : "false"},
                   {QStringLiteral("retry_times"), "0"}};
    if (!page.isEmpty())
        b.insert(QStringLiteral("page"), page);
    if (!button.isEmpty())
        b.insert(QStringLiteral("button"), button);
    return b;
}

// The events of a whole uninstall with the check boxes at `game` and `userData`.
QList<QJsonObject> wholeRoad(bool game, bool userData)
{
    const QString show = QStringLiteral("qrv_uninstall_show");
    const QString click = QStringLiteral("qrv_uninstall_click");
    QJsonObject end = body({}, {}, game, userData);
    end.insert(QStringLiteral("result"), QStringLiteral("success"));
    return {sent(show, body(QStringLiteral("before"), {}, false, true)),
            sent(click, body(QStringLiteral("before"), QStringLiteral("uninstall"), game, userData)),
            sent(show, body(QStringLiteral("confirm"), {}, game, userData)),
            sent(click, body(QStringLiteral("confirm"), QStringLiteral("uninstall"), game, userData)),
            sent(show, body(QStringLiteral("ing"), {}, game, userData)),
            sent(QStringLiteral("qrv_self_uninstall_start"), body({}, {}, game, userData)),
            sent(show, body(QStringLiteral("finish"), {}, game, userData)),
            sent(QStringLiteral("qrv_self_uninstall_end"), end),
            sent(click,
                  body(QStringLiteral("finish"), QStringLiteral("uninstall_finish"), game, userData))};
}

} // namespace

// The script itself in a copy of the repository whose build settings only say that the demo
// went on: an argument it accepts never reaches the set-up or the build.
void tst_Demo::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("why");

    QTest::newRow("none") << QStringList() << true << QString();
    QTest::newRow("--auto") << QStringList {"--auto"} << true << QString();
    QTest::newRow("--auto --game-resources")
        << QStringList {"--auto", "--game-resources"} << true << QString();
    QTest::newRow("--keep-user-data --auto")
        << QStringList {"--keep-user-data", "--auto"} << true << QString();
    QTest::newRow("unknown") << QStringList {"--fast"} << false
                             << QStringLiteral("unknown argument: --fast");
    QTest::newRow("unknown after --auto") << QStringList {"--auto", "now"} << false
                                          << QStringLiteral("unknown argument: now");
    QTest::newRow("a choice without --auto")
        << QStringList {"--game-resources"} << false << QStringLiteral("goes with --auto");
    QTest::newRow("both choices")
        << QStringList {"--auto", "--game-resources", "--keep-user-data"} << false
        << QStringLiteral("cannot go with --keep-user-data");
}

void tst_Demo::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(bool, accepted);
    QFETCH(QString, why);

    const QString repo = TestSandbox::current().path(QStringLiteral("repo"));
    QDir().mkpath(repo + QStringLiteral("/scripts"));
    QFile::remove(repo + QStringLiteral("/scripts/demo"));
    QVERIFY(QFile::copy(QStringLiteral(QRV_SOURCE_DIR "/scripts/demo"),
                        repo + QStringLiteral("/scripts/demo")));
    write(repo + QStringLiteral("/scripts/buildenv"), "echo demo went on\nexit 99\n");

    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QRV_DEMO_LANGUAGE"));
    env.remove(QStringLiteral("QRV_DEMO_SECONDS"));
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral("bash"), QStringList {repo + QStringLiteral("/scripts/demo")} + args);
    QVERIFY(demo.waitForFinished(30000));
    const QString out = QString::fromUtf8(demo.readAllStandardOutput());
    const QString err = QString::fromUtf8(demo.readAllStandardError());
    if (accepted) {
        QCOMPARE(demo.exitCode(), 99);
        QCOMPARE(out, QStringLiteral("demo went on\n"));
    } else {
        QCOMPARE(demo.exitCode(), 2);
        QVERIFY2(out.isEmpty(), qPrintable(out));
        QVERIFY2(err.contains(why), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("usage: scripts/demo [--auto")), qPrintable(err));
    }
}

// A demo directory as scripts/demo leaves it: the stager's outputs, the events received and the
// listings before and after.
QString tst_Demo::demoRoot(const QString &name, const QList<QJsonObject> &events)
{
    const QString root = TestSandbox::current().path(QStringLiteral("demo-") + name);
    const QString install = root + QStringLiteral("/launcher");
    QDir().mkpath(install + QStringLiteral("/games/ember"));
    write(install + QStringLiteral("/my-notes.txt"), "kept by the user\n");
    write(root + QStringLiteral("/home/Desktop/notes.txt"), "foreign\n");
    write(root + QStringLiteral("/stage.txt"), "installDir: " + install.toUtf8() + "\n");
    const QJsonObject manifest {
        {QStringLiteral("foreignFiles"), QJsonArray {QString(install + "/my-notes.txt")}},
        {QStringLiteral("foreignDesktop"), QJsonArray {QString(root + "/home/Desktop/notes.txt")}},
        {QStringLiteral("foreignLinkTargets"),
         QJsonArray {QString(root + "/other-program/tool.exe")}},
        {QStringLiteral("foreignAppData"), QString(root + "/appdata/Other")}};
    write(root + QStringLiteral("/stage.json"), QJsonDocument(manifest).toJson());
    write(root + QStringLiteral("/registry/HKEY_CURRENT_USER.ini"),
          "[Software]\nOther\\Value=1\n");
    QByteArray lines;
    for (const QJsonObject &e : events)
        lines += QJsonDocument(e).toJson(QJsonDocument::Compact) + '\n';
    write(root + QStringLiteral("/telemetry.jsonl"), lines);
    write(root + QStringLiteral("/before.txt"),
          "launcher\nlauncher/2.3.0.12\nlauncher/2.3.0.12/QRV.exe\nlauncher/games\n"
          "launcher/games/ember\nlauncher/my-notes.txt\n");
    write(root + QStringLiteral("/after.txt"),
          "launcher\nlauncher/games\nlauncher/games/ember\nlauncher/my-notes.txt\n");
    write(root + QStringLiteral("/empty-before.txt"), "");
    write(root + QStringLiteral("/empty-after.txt"), "launcher/games/ember\n");
    return root;
}

QStringList tst_Demo::account(const QString &root)
{
    QProcess script;
    script.start(QStringLiteral("python3"),
                 {QStringLiteral(QRV_SOURCE_DIR "/scripts/demo-account"), root});
    if (!script.waitForFinished(30000) || script.exitCode() != 0) {
        qWarning("%s", script.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'));
}

void tst_Demo::accountNamesTheChoicesFirst_data()
{
    QTest::addColumn<QList<QJsonObject>>("events");
    QTest::addColumn<QStringList>("choices");

    QTest::newRow("defaults") << wholeRoad(false, true)
                              << QStringList {"  Also Delete Game Resources: off: the games stay "
                                              "in the installation folder's games/",
                                              "  Clear User Data: on: the launcher's user data in "
                                              "APPDATA goes"};
    QTest::newRow("game resources")
        << wholeRoad(true, true)
        << QStringList {"  Also Delete Game Resources: on: the games go too, and the self-deletion "
                        "script takes the whole installation folder",
                        "  Clear User Data: on: the launcher's user data in APPDATA goes"};
    QTest::newRow("user data kept")
        << wholeRoad(false, false)
        << QStringList {"  Also Delete Game Resources: off: the games stay in the installation "
                        "folder's games/",
                        "  Clear User Data: off: the launcher's user data in APPDATA stays"};
    // The first page's events carry the boxes' defaults before anything was chosen.
    QTest::newRow("Cancel on the first page")
        << QList<QJsonObject> {sent(QStringLiteral("qrv_uninstall_show"),
                                     body(QStringLiteral("before"), {}, false, true)),
                               sent(QStringLiteral("qrv_uninstall_click"),
                                     body(QStringLiteral("before"), QStringLiteral("cancel"),
                                          false, true))}
        << QStringList {"  none: OK was never clicked on the first page, so nothing was chosen"};
    QTest::newRow("no events") << QList<QJsonObject>()
                               << QStringList {"  none: OK was never clicked on the first page, "
                                               "so nothing was chosen"};
}

void tst_Demo::accountNamesTheChoicesFirst()
{
    QFETCH(QList<QJsonObject>, events);
    QFETCH(QStringList, choices);

    const QStringList lines = account(demoRoot(QString::fromLatin1(QTest::currentDataTag()), events));
    QVERIFY(lines.size() > choices.size() + 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("--- the choices")), qPrintable(lines.first()));
    QCOMPARE(lines.mid(1, choices.size()), choices);
    QVERIFY2(lines.at(choices.size() + 1).startsWith(QStringLiteral("--- ")),
             qPrintable(lines.at(choices.size() + 1)));
}

void tst_Demo::accountSaysWhatEachEventMeans()
{
    const QStringList lines = account(demoRoot(QStringLiteral("meanings"), wholeRoad(false, true)));
    QVERIFY(!lines.isEmpty());
    const QString text = lines.join(QLatin1Char('\n'));
    for (const char *expected :
         {"  the first page shown (uninstall_show before)\n",
          "  OK clicked on the first page (uninstall_click before, uninstall)\n",
          "  the progress page shown (uninstall_show ing)\n",
          "  the removal ended: success (self_uninstall_end success)\n",
          "  the finished page's button clicked (uninstall_click finish, uninstall_finish)\n"})
        QVERIFY2(text.contains(QLatin1String(expected)), expected);

    // Every heading has lines under it; what is left is said once, each folder as a whole.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).startsWith(QStringLiteral("--- ")))
            QVERIFY2(lines.at(i + 1).startsWith(QStringLiteral("  ")), qPrintable(lines.at(i)));
    }
    QVERIFY(text.contains(QStringLiteral("--- removed\n  launcher/2.3.0.12\n--- ")));
    QVERIFY(text.contains(QStringLiteral("--- folders left empty\n  launcher/games/ember\n")));
    QVERIFY(text.contains(
        QStringLiteral("--- left in the installation folder launcher\n  games/\n  my-notes.txt\n")));
    QVERIFY(text.contains(QStringLiteral("  kept:    launcher/my-notes.txt\n")));
    QVERIFY(text.contains(QStringLiteral("  removed: other-program/tool.exe\n")));
    QVERIFY(text.contains(QStringLiteral("  HKEY_CURRENT_USER\\Software\\Other: Value\n")));
}

QRV_TEST_MAIN(tst_Demo)
#include "tst_demo.moc"
