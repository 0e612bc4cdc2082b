#include "datacenter.h"
#include "registrysettings.h"
#include "stampedinstall.h"
#include "testsandbox.h"

#include <QProcess>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <atomic>

class tst_DataCenter : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, while no data centre exists yet.
    void concurrentFirstCallsMakeOneObject();
    void freshDefaults();
    void defaultProductNameByRegion_data();
    void defaultProductNameByRegion();
    void startMenuDir_data();
    void startMenuDir();
    void launcherDisplayName_data();
    void launcherDisplayName();
    void i18nNameBeforeTranslatorLooksUpEmptyKey();
    void installSource_data();
    void installSource();
    void installSourceReadAnewEachCall();
    void stampedRecordReachesTheLanguageOperator();
};

void tst_DataCenter::concurrentFirstCallsMakeOneObject()
{
    constexpr int threadCount = 8;
    std::atomic<bool> go {false};
    QVector<DataCenter *> seen(threadCount, nullptr);
    QVector<QThread *> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.append(QThread::create([&go, &seen, i] {
            while (!go.load())
                QThread::yieldCurrentThread();
            seen[i] = DataCenter::instance();
        }));
        threads.last()->start();
    }
    go = true;
    for (QThread *t : threads) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    const QSet<DataCenter *> distinct(seen.begin(), seen.end());
    QCOMPARE(distinct.size(), 1);
    QVERIFY(*distinct.begin() != nullptr);
    QCOMPARE(DataCenter::instance(), *distinct.begin());
}

void tst_DataCenter::freshDefaults()
{
    DataCenter dc;
    QCOMPARE(dc.ifDeleteGame, QStringLiteral("false"));
    QCOMPARE(dc.ifDeleteUserData, QStringLiteral("true"));
    QCOMPARE(dc.retryTimes, 0);
    QVERIFY(dc.installDir.isEmpty());
    QVERIFY(dc.gameInstallPath.isEmpty());
    QVERIFY(dc.gameStartName.isEmpty());
    // Without a record the configuration keeps its defaults, which reach the language operator.
    QCOMPARE(dc.config.SupportLanguage, QStringList {QStringLiteral("zh-cn")});
    QCOMPARE(dc.config.DefaultLanguage, QStringLiteral("zh-cn"));
    QCOMPARE(dc.languageOperator()->supportLanguages(), QStringList {QStringLiteral("zh-cn")});
    QCOMPARE(dc.languageOperator()->defaultLanguage(), QStringLiteral("zh-cn"));
    QCOMPARE(dc.languageOperator(), dc.languageOperator());
    QVERIFY(dc.productRegistry() != nullptr);
}

void tst_DataCenter::defaultProductNameByRegion_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cn") << "cn" << QStringLiteral("塔维林启动器");
    QTest::newRow("CN") << "CN"
                        << "Quorvane";
    QTest::newRow("cn-blank") << "cn "
                              << "Quorvane";
    QTest::newRow("empty") << ""
                           << "Quorvane";
    QTest::newRow("global") << "global"
                            << "Quorvane";
}

void tst_DataCenter::defaultProductNameByRegion()
{
    QFETCH(QString, region);
    QFETCH(QString, expected);
    DataCenter dc;
    dc.config.Region = region;
    QCOMPARE(dc.defaultProductName(), expected);
}

void tst_DataCenter::startMenuDir_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("startMenuDir");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty-global") << ""
                                  << ""
                                  << "Quorvane";
    QTest::newRow("empty-cn") << "cn"
                              << "" << QStringLiteral("塔维林启动器");
    QTest::newRow("given") << "cn"
                           << "My Games\\Launcher"
                           << "My Games\\Launcher";
}

void tst_DataCenter::startMenuDir()
{
    QFETCH(QString, region);
    QFETCH(QString, startMenuDir);
    QFETCH(QString, expected);
    DataCenter dc;
    dc.config.Region = region;
    dc.config.StartMenuDir = startMenuDir;
    QCOMPARE(dc.startMenuDir(), expected);
}

void tst_DataCenter::launcherDisplayName_data()
{
    QTest::addColumn<bool>("packageType");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("i18nKey");
    QTest::addColumn<QString>("expected");
    // The current language is empty until the translator is loaded, so only the "" entry counts.
    QTest::newRow("standalone-match") << true << ""
                                      << ""
                                      << "Star Game";
    QTest::newRow("standalone-no-entry") << true << ""
                                         << "en-us"
                                         << "";
    QTest::newRow("launcher-global") << false << ""
                                     << ""
                                     << "Quorvane";
    QTest::newRow("launcher-cn") << false << "cn"
                                 << "" << QStringLiteral("塔维林启动器");
}

void tst_DataCenter::launcherDisplayName()
{
    QFETCH(bool, packageType);
    QFETCH(QString, region);
    QFETCH(QString, i18nKey);
    QFETCH(QString, expected);
    DataCenter dc;
    dc.config.PackageType = packageType;
    dc.config.Region = region;
    dc.config.I18nName.insert(i18nKey, QStringLiteral("Star Game"));
    QCOMPARE(dc.launcherDisplayName(), expected);
}

void tst_DataCenter::i18nNameBeforeTranslatorLooksUpEmptyKey()
{
    DataCenter dc;
    QVERIFY(dc.currentLanguage().isEmpty());
    dc.config.I18nName.insert(QStringLiteral("en-us"), QStringLiteral("Star"));
    QVERIFY(dc.i18nName().isEmpty());
    dc.config.I18nName.insert(QString(), QStringLiteral("Unnamed"));
    QCOMPARE(dc.i18nName(), QStringLiteral("Unnamed"));
}

namespace {

// Points the data centre at a product key of its own and returns that key's path.
QString useProductKey(const QString &company)
{
    ProductConfig &config = DataCenter::instance()->config;
    config.CompanyName = company;
    config.ProductName = QStringLiteral("P");
    config.EnvValue = QStringLiteral("production");
    config.Channel = QStringLiteral("1");
    config.SubChannel = QStringLiteral("0");
    return DataCenter::instance()->productRegistry()->productKeyPath();
}

} // namespace

void tst_DataCenter::installSource_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: no value
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QVariant(QStringLiteral("web_site")) << "web_site";
    QTest::newRow("number") << QVariant(7) << "7";
    QTest::newRow("empty") << QVariant(QString()) << "";
    QTest::newRow("missing") << QVariant() << "";
}

void tst_DataCenter::installSource()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    const QString keyPath = useProductKey(QString::fromLatin1(QTest::currentDataTag()));
    {
        RegistrySettings key(keyPath);
        key.setValue(QStringLiteral("language"), QStringLiteral("en-us"));
        if (stored.isValid())
            key.setValue(QStringLiteral("Source"), stored);
    }
    QCOMPARE(DataCenter::instance()->installSource(), expected);
}

void tst_DataCenter::installSourceReadAnewEachCall()
{
    const QString keyPath = useProductKey(QStringLiteral("Anew"));
    QVERIFY(DataCenter::instance()->installSource().isEmpty());
    RegistrySettings(keyPath).setValue(QStringLiteral("Source"), QStringLiteral("first"));
    QCOMPARE(DataCenter::instance()->installSource(), QStringLiteral("first"));
    RegistrySettings(keyPath).setValue(QStringLiteral("Source"), QStringLiteral("second"));
    QCOMPARE(DataCenter::instance()->installSource(), QStringLiteral("second"));
    RegistrySettings(keyPath).remove(QString());
    QVERIFY(DataCenter::instance()->installSource().isEmpty());
}

void tst_DataCenter::stampedRecordReachesTheLanguageOperator()
{
    if (qEnvironmentVariableIsSet("QRV_STAMPED_DATACENTER")) {
        // Inside the stamped copy of this test: the record at its own tail is read.
        DataCenter dc;
        QCOMPARE(dc.config.InstallerSingleId, QStringLiteral("stamped-data-centre"));
        QCOMPARE(dc.languageOperator()->supportLanguages(),
                 (QStringList {QStringLiteral("en-us"), QStringLiteral("ja-jp")}));
        QCOMPARE(dc.languageOperator()->defaultLanguage(), QStringLiteral("ja-jp"));
        return;
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("tst_datacenter"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QString error;
    QVERIFY2(StampedInstall::stamp(copy,
                                   R"({"InstallerSingleId": "stamped-data-centre",
                                       "SupportLanguage": ["en-us", "ja-jp"],
                                       "DefaultLanguage": "ja-jp"})",
                                   {}, &error),
             qPrintable(error));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QRV_STAMPED_DATACENTER"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(copy, {QString::fromLatin1(QTest::currentTestFunction())});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
    QVERIFY2(output.contains("PASS   : tst_DataCenter::stampedRecordReachesTheLanguageOperator()"),
             output.constData());
}

QRV_TEST_MAIN(tst_DataCenter)
#include "tst_datacenter.moc"
