#include "logcapture.h"
#include "registryremoval.h"
#include "registrysettings.h"
#include "sandboxcheck.h"
#include "testsandbox.h"

#include <QtTest>

class tst_RegistryRemoval : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registryKeyRemoval();
    void registryKeyClearing();
};

void tst_RegistryRemoval::registryKeyRemoval()
{
    const QString parent = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\C\\P\\standalone\\1_0\\G");
    {
        RegistrySettings(parent + QStringLiteral("\\A"))
            .setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("mine"));
        RegistrySettings(parent + QStringLiteral("\\Sibling"))
            .setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("theirs"));
        RegistrySettings(parent).setValue(QStringLiteral("language"), QStringLiteral("en-us"));
    }
    QRV_REQUIRE_IN_SANDBOX(QStringList({RegistrySettings::hiveDirectory()}));

    LogCapture log;
    QVERIFY(!RegistryRemoval::removeRegistryKey(parent, QString()));
    QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("refused")));
    {
        const RegistrySettings key(parent);
        QCOMPARE(key.childGroups(), QStringList({"A", "Sibling"}));
        QVERIFY(key.contains(QStringLiteral("language")));
    }
    QVERIFY(RegistryRemoval::removeRegistryKey(parent, QStringLiteral("A")));
    RegistrySettings key(parent);
    QCOMPARE(key.childGroups(), QStringList({"Sibling"}));
    key.beginGroup(QStringLiteral("Sibling"));
    QCOMPARE(key.value(QStringLiteral("QRVDeviceId")).toString(), QStringLiteral("theirs"));
}

void tst_RegistryRemoval::registryKeyClearing()
{
    const QString base = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    {
        RegistrySettings(base + QStringLiteral("\\P_1_0_R"))
            .setValue(QStringLiteral("DisplayName"), QStringLiteral("mine"));
        RegistrySettings(base + QStringLiteral("\\P_1_0_R\\Sub"))
            .setValue(QStringLiteral("Deep"), QStringLiteral("mine"));
        RegistrySettings(base + QStringLiteral("\\Other"))
            .setValue(QStringLiteral("DisplayName"), QStringLiteral("theirs"));
    }
    QRV_REQUIRE_IN_SANDBOX(QStringList({RegistrySettings::hiveDirectory()}));

    LogCapture log;
    QVERIFY(!RegistryRemoval::clearRegistryKey(base + QLatin1Char('\\')));
    QVERIFY(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("refused")));
    QCOMPARE(RegistrySettings(base).childGroups(), QStringList({"Other", "P_1_0_R"}));

    QVERIFY(RegistryRemoval::clearRegistryKey(base + QStringLiteral("\\P_1_0_R")));
    RegistrySettings key(base);
    QCOMPARE(key.childGroups(), QStringList({"Other"}));
    key.beginGroup(QStringLiteral("Other"));
    QCOMPARE(key.value(QStringLiteral("DisplayName")).toString(), QStringLiteral("theirs"));
}

QRV_TEST_MAIN(tst_RegistryRemoval)
#include "tst_registryremoval.moc"
