#include "datacenter.h"
#include "logcapture.h"
#include "productregistry.h"
#include "registrysettings.h"
#include "testsandbox.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

Q_DECLARE_METATYPE(ProductConfig)

namespace {

const QString sdkKey = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\TavrinSDK");

// The configuration of the examples: C, P, channel 1_0, region R, game G, app A.
ProductConfig exampleConfig(const QString &env, bool standalone)
{
    ProductConfig config;
    config.CompanyName = QStringLiteral("C");
    config.ProductName = QStringLiteral("P");
    config.Channel = QStringLiteral("1");
    config.SubChannel = QStringLiteral("0");
    config.Region = QStringLiteral("R");
    config.PrimaryGame = QStringLiteral("G");
    config.AppId = QStringLiteral("A");
    config.EnvValue = env;
    config.PackageType = standalone;
    return config;
}

ProductRegistry *registry()
{
    return DataCenter::instance()->productRegistry();
}

QString storedDeviceId()
{
    const RegistrySettings key(registry()->productKeyPath());
    return key.value(QStringLiteral("QRVDeviceId")).toString();
}

void writeSdkKey(const QVariantMap &values)
{
    RegistrySettings key(sdkKey);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        key.setValue(it.key(), it.value());
}

// Checks the shape of a made id: 32 hex digits, then the milliseconds of its making.
void verifyNewId(const QString &id, qint64 notBefore, qint64 notAfter)
{
    const QRegularExpression shape(QStringLiteral("^[0-9a-f]{32}([1-9][0-9]*)$"));
    const QRegularExpressionMatch match = shape.match(id);
    QVERIFY2(match.hasMatch(), qPrintable(id));
    const qint64 msecs = match.captured(1).toLongLong();
    QVERIFY(msecs >= notBefore);
    QVERIFY(msecs <= notAfter);
}

} // namespace

class tst_ProductRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void names_data();
    void names();

    void gameInstallPaths_data();
    void gameInstallPaths();

    void sdkIdWinsAndNothingIsWritten_data();
    void sdkIdWinsAndNothingIsWritten();
    void sdkValuesMissing();
    void storedIdReturnedUnchanged();
    void newIdWrittenWhenNoneStored();
    void newIdAfterProductKeyRemoved();
};

void tst_ProductRegistry::init()
{
    QDir(TestSandbox::current().registryDir()).removeRecursively();
    DataCenter::instance()->config = exampleConfig(QStringLiteral("production"), false);
}

void tst_ProductRegistry::names_data()
{
    QTest::addColumn<ProductConfig>("config");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QString>("runValue");
    QTest::addColumn<QString>("uninstallKey");
    QTest::addColumn<QString>("schema");

    const auto example = [](const char *row, const char *env, bool standalone) -> QTestData & {
        return QTest::newRow(row) << exampleConfig(QString::fromLatin1(env), standalone);
    };

    example("production", "production", false) << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\1_0"
                                               << "P_1_0"
                                               << "P_1_0_R"
                                               << "QRV-R-1-0";
    example("pre-standalone", "pre", true)
        << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\standalone\\1_0\\G\\A"
        << "P_standalone_1_0_G_A_pre"
        << "P_standalone_1_0_G_A"
        << "QRV-R-1-0-G-A-pre";
    example("dev_a", "dev_a", false) << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\dev_a\\1_0"
                                     << "P_1_0_dev_a"
                                     << "P_1_0_R_dev_a"
                                     << "QRV-R-1-0-dev-a";

    // An empty environment is neither "production" nor "pre": its separators stay.
    example("empty-env", "", false) << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\\\1_0"
                                    << "P_1_0_"
                                    << "P_1_0_R_"
                                    << "QRV-R-1-0-";
    example("empty-env-standalone", "", true)
        << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\\\standalone\\1_0\\G\\A"
        << "P_standalone_1_0_G_A_"
        << "P_standalone_1_0_G_A_"
        << "QRV-R-1-0-G-A-";

    // Case matters: these are environments of their own.
    example("Production", "Production", false)
        << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\Production\\1_0"
        << "P_1_0_Production"
        << "P_1_0_R_Production"
        << "QRV-R-1-0-Production";
    example("PRE", "PRE", false) << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\PRE\\1_0"
                                 << "P_1_0_PRE"
                                 << "P_1_0_R_PRE"
                                 << "QRV-R-1-0-PRE";
    example("Pre-standalone", "Pre", true)
        << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\Pre\\standalone\\1_0\\G\\A"
        << "P_standalone_1_0_G_A_Pre"
        << "P_standalone_1_0_G_A_Pre"
        << "QRV-R-1-0-G-A-Pre";

    // "pre" is named in the autostart and protocol names only.
    example("pre", "pre", false) << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\1_0"
                                 << "P_1_0_pre"
                                 << "P_1_0_R"
                                 << "QRV-R-1-0-pre";

    // A standalone package leaves the region out of the uninstall key name only.
    example("production-standalone", "production", true)
        << "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\standalone\\1_0\\G\\A"
        << "P_standalone_1_0_G_A"
        << "P_standalone_1_0_G_A"
        << "QRV-R-1-0-G-A";

    ProductConfig underscored = exampleConfig(QStringLiteral("dev_x"), true);
    underscored.CompanyName = QStringLiteral("C_o");
    underscored.ProductName = QStringLiteral("P_x");
    underscored.Channel = QStringLiteral("1_a");
    underscored.SubChannel = QStringLiteral("0_b");
    underscored.Region = QStringLiteral("R_r");
    underscored.PrimaryGame = QStringLiteral("G_g");
    underscored.AppId = QStringLiteral("A_a");
    QTest::newRow("underscores") << underscored
                                 << "HKEY_CURRENT_USER\\SOFTWARE\\C_o\\P_x\\dev_x\\standalone\\1_a_"
                                    "0_b\\G_g\\A_a"
                                 << "P_x_standalone_1_a_0_b_G_g_A_a_dev_x"
                                 << "P_x_standalone_1_a_0_b_G_g_A_a_dev_x"
                                 << "QRV-R-r-1-a-0-b-G-g-A-a-dev-x";

    // Without a configuration record every value is empty, and so are the pieces.
    QTest::newRow("no-record") << ProductConfig() << "HKEY_CURRENT_USER\\SOFTWARE\\\\\\\\_"
                               << "___"
                               << "____"
                               << "QRV----";
}

void tst_ProductRegistry::names()
{
    QFETCH(ProductConfig, config);
    QFETCH(QString, keyPath);
    QFETCH(QString, runValue);
    QFETCH(QString, uninstallKey);
    QFETCH(QString, schema);
    DataCenter::instance()->config = config;

    LogCapture log;
    QCOMPARE(registry()->productKeyPath(), keyPath);
    QCOMPARE(registry()->runValueName(), runValue);
    QCOMPARE(registry()->uninstallKeyName(), uninstallKey);
    QCOMPARE(registry()->schemaName(), schema);
    QCOMPARE(log.messages(), QStringList {QStringLiteral("Schema:  \"") + schema + '"'});
}

void tst_ProductRegistry::gameInstallPaths_data()
{
    QTest::addColumn<bool>("createKey");
    QTest::addColumn<QStringList>("subkeys");
    QTest::addColumn<QVariantList>("values"); // an invalid entry writes no value
    QTest::addColumn<QStringList>("expectedPaths");
    QTest::addColumn<QStringList>("expectedLog");

    const QString one = QDir::toNativeSeparators(QStringLiteral("/srv/games/star one"));
    const QString two = QDir::toNativeSeparators(QStringLiteral("/srv/games/two"));
    const QString launcherLine
        = QStringLiteral(R"(launcher:  "HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\1_0")");

    // Written out of order: the result follows the order the key lists its subkeys in.
    QTest::newRow("mixed") << true << QStringList {"zeta", "alpha", "mid", "beta", "gamma"}
                           << QVariantList {one, QVariant(), QString(""), one, two}
                           << QStringList {one, two, one}
                           << QStringList {launcherLine,
                                           R"(key:  "alpha")",
                                           R"(gameInstallPath:  "")",
                                           R"(key:  "beta")",
                                           QStringLiteral("gameInstallPath:  \"") + one + '"',
                                           R"(key:  "gamma")",
                                           QStringLiteral("gameInstallPath:  \"") + two + '"',
                                           R"(key:  "mid")",
                                           R"(gameInstallPath:  "")",
                                           R"(key:  "zeta")",
                                           QStringLiteral("gameInstallPath:  \"") + one + '"'};
    QTest::newRow("no-values") << true << QStringList {"g1", "g2"}
                               << QVariantList {QVariant(), QVariant()} << QStringList()
                               << QStringList {launcherLine, R"(key:  "g1")",
                                               R"(gameInstallPath:  "")", R"(key:  "g2")",
                                               R"(gameInstallPath:  "")"};
    QTest::newRow("values-only") << true << QStringList() << QVariantList() << QStringList()
                                 << QStringList {launcherLine};
    QTest::newRow("missing-key") << false << QStringList() << QVariantList() << QStringList()
                                 << QStringList {launcherLine};
}

void tst_ProductRegistry::gameInstallPaths()
{
    QFETCH(bool, createKey);
    QFETCH(QStringList, subkeys);
    QFETCH(QVariantList, values);
    QFETCH(QStringList, expectedPaths);
    QFETCH(QStringList, expectedLog);

    if (createKey) {
        RegistrySettings key(registry()->productKeyPath());
        key.setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("id"));
        key.setValue(QStringLiteral("language"), QStringLiteral("en-us"));
        key.setValue(QStringLiteral("Source"), QStringLiteral("web"));
        for (int i = 0; i < subkeys.size(); ++i) {
            key.beginGroup(subkeys.at(i));
            key.setValue(QStringLiteral("Version"), QStringLiteral("1.0.0.1"));
            if (values.at(i).isValid())
                key.setValue(QStringLiteral("GameInstallPath"), values.at(i));
            key.endGroup();
        }
    }

    LogCapture log;
    QCOMPARE(registry()->gameInstallPaths(), expectedPaths);
    QCOMPARE(log.messages(), expectedLog);
}

void tst_ProductRegistry::sdkIdWinsAndNothingIsWritten_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("nothing-stored") << QString();
    QTest::newRow("id-stored") << QStringLiteral("own-id");
}

void tst_ProductRegistry::sdkIdWinsAndNothingIsWritten()
{
    QFETCH(QString, stored);
    const QVariantMap sdkValues {{"TAVRINSDK_DEVICE_ID", "sdk-id-1"},
                                 {"TAVRINSDK_DEVICE_FP", "sdk-fp-1"}};
    writeSdkKey(sdkValues);
    if (!stored.isEmpty())
        RegistrySettings(registry()->productKeyPath())
            .setValue(QStringLiteral("QRVDeviceId"), stored);

    QCOMPARE(registry()->deviceId(), QStringLiteral("sdk-id-1"));
    QCOMPARE(registry()->gameDeviceId(), QStringLiteral("sdk-id-1"));
    QCOMPARE(registry()->deviceFingerprint(), QStringLiteral("sdk-fp-1"));

    const RegistrySettings product(registry()->productKeyPath());
    QCOMPARE(product.value(QStringLiteral("QRVDeviceId")).toString(), stored);
    const RegistrySettings company(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\C"));
    QCOMPARE(company.childGroups().isEmpty(), stored.isEmpty());
    const RegistrySettings sdk(sdkKey);
    QCOMPARE(sdk.childKeys(), sdkValues.keys());
    QCOMPARE(sdk.value(QStringLiteral("TAVRINSDK_DEVICE_ID")).toString(),
             QStringLiteral("sdk-id-1"));
}

void tst_ProductRegistry::sdkValuesMissing()
{
    // No SDK key at all.
    QVERIFY(registry()->gameDeviceId().isEmpty());
    QVERIFY(registry()->deviceFingerprint().isEmpty());

    // The key exists, but its id is empty and its fingerprint absent: the product's id counts.
    writeSdkKey({{"TAVRINSDK_DEVICE_ID", ""}, {"Other", "x"}});
    RegistrySettings(registry()->productKeyPath())
        .setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("own-id"));
    QVERIFY(registry()->gameDeviceId().isEmpty());
    QVERIFY(registry()->deviceFingerprint().isEmpty());
    QCOMPARE(registry()->deviceId(), QStringLiteral("own-id"));
}

void tst_ProductRegistry::storedIdReturnedUnchanged()
{
    const QString stored = QStringLiteral(" Stored-ID_{0} ");
    RegistrySettings(registry()->productKeyPath()).setValue(QStringLiteral("QRVDeviceId"), stored);
    QCOMPARE(registry()->deviceId(), stored);
    QCOMPARE(registry()->deviceId(), stored);
    QCOMPARE(storedDeviceId(), stored);
}

void tst_ProductRegistry::newIdWrittenWhenNoneStored()
{
    // A standalone package's key lies deep below keys that do not exist yet either.
    DataCenter::instance()->config = exampleConfig(QStringLiteral("dev"), true);

    qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString made = registry()->newDeviceId();
    verifyNewId(made, before, QDateTime::currentMSecsSinceEpoch());
    QVERIFY(RegistrySettings(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE")).childGroups().isEmpty());

    before = QDateTime::currentMSecsSinceEpoch();
    const QString id = registry()->deviceId();
    verifyNewId(id, before, QDateTime::currentMSecsSinceEpoch());
    const RegistrySettings product(registry()->productKeyPath());
    QCOMPARE(product.value(QStringLiteral("QRVDeviceId")), QVariant(id));
    QCOMPARE(registry()->deviceId(), id);
    QCOMPARE(storedDeviceId(), id);
    // The SDK key is only ever read.
    QCOMPARE(RegistrySettings(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE")).childGroups(),
             QStringList {QStringLiteral("C")});
}

void tst_ProductRegistry::newIdAfterProductKeyRemoved()
{
    RegistrySettings(registry()->productKeyPath())
        .setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("old-id"));
    QCOMPARE(registry()->deviceId(), QStringLiteral("old-id"));

    RegistrySettings(registry()->productKeyPath()).remove(QString());
    QVERIFY(storedDeviceId().isEmpty());

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString id = registry()->deviceId();
    verifyNewId(id, before, QDateTime::currentMSecsSinceEpoch());
    QCOMPARE(storedDeviceId(), id);
    QCOMPARE(registry()->deviceId(), id);
}

QRV_TEST_MAIN(tst_ProductRegistry)
#include "tst_productregistry.moc"
