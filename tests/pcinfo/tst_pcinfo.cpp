#include "graphicsadapters.h"
#include "pcinfo.h"
#include "registrysettings.h"
#include "testsandbox.h"

#include <QNetworkInterface>
#include <QtTest>

namespace {
const QString processorKey
    = QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
}

class tst_PcInfo : public QObject
{
    Q_OBJECT

private slots:
    // The adapter cache lives for the process: these run in this order.
    void emptyResultsAreTriedAgain();
    void adaptersJoinedInIndexOrderAndKept();

    void firstIpv4_data();
    void firstIpv4();
    void localIpv4WalksTheInterfaces();

    void cpuNameFromTheProcessorKey();
    void cpuNameEmptyWithoutTheValue();
};

void tst_PcInfo::emptyResultsAreTriedAgain()
{
    GraphicsAdaptersHook::setAdapters({QStringLiteral("Discrete Adapter")});
    GraphicsAdaptersHook::setFactoryFails(true);
    const int before = GraphicsAdaptersHook::factoryCount();
    QCOMPARE(PcInfo::gpuNames(), QString());
    QCOMPARE(PcInfo::gpuNames(), QString());
    QCOMPARE(GraphicsAdaptersHook::factoryCount(), before);

    // A factory without a usable description is an empty answer too, asked again next time.
    GraphicsAdaptersHook::setFactoryFails(false);
    GraphicsAdaptersHook::setAdapters({QString()});
    QCOMPARE(PcInfo::gpuNames(), QString());
    QCOMPARE(GraphicsAdaptersHook::factoryCount(), before + 1);
    GraphicsAdaptersHook::setAdapters({});
    QCOMPARE(PcInfo::gpuNames(), QString());
    QCOMPARE(GraphicsAdaptersHook::factoryCount(), before + 2);
}

void tst_PcInfo::adaptersJoinedInIndexOrderAndKept()
{
    const QString longName(200, QLatin1Char('x'));
    GraphicsAdaptersHook::setFactoryFails(false);
    GraphicsAdaptersHook::setAdapters(
        {QStringLiteral("Discrete Adapter 8GB"), QStringLiteral("!unreadable"), QString(),
         QStringLiteral("游戏 Adapter"), longName, QStringLiteral("Software Adapter")});
    const int before = GraphicsAdaptersHook::factoryCount();
    const QString expected = QStringLiteral("Discrete Adapter 8GB,游戏 Adapter,")
        + longName.left(127) + QStringLiteral(",Software Adapter");
    QCOMPARE(PcInfo::gpuNames(), expected);
    QCOMPARE(GraphicsAdaptersHook::factoryCount(), before + 1);

    // Kept: neither another adapter list nor a failing factory is asked again.
    GraphicsAdaptersHook::setAdapters({QStringLiteral("Other")});
    GraphicsAdaptersHook::setFactoryFails(true);
    QCOMPARE(PcInfo::gpuNames(), expected);
    QCOMPARE(GraphicsAdaptersHook::factoryCount(), before + 1);
    GraphicsAdaptersHook::setFactoryFails(false);
}

void tst_PcInfo::firstIpv4_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty list") << QStringList() << QString();
    QTest::newRow("only 127.0.0.1") << QStringList {QStringLiteral("127.0.0.1")} << QString();
    QTest::newRow("loopback skipped")
        << QStringList {QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.7")}
        << QStringLiteral("192.168.1.7");
    QTest::newRow("127.0.0.2 first")
        << QStringList {QStringLiteral("127.0.0.2"), QStringLiteral("10.0.0.5")}
        << QStringLiteral("127.0.0.2");
    QTest::newRow("link-local first")
        << QStringList {QStringLiteral("169.254.10.20"), QStringLiteral("10.0.0.5")}
        << QStringLiteral("169.254.10.20");
    QTest::newRow("only IPv6") << QStringList {QStringLiteral("::1"), QStringLiteral("fe80::1"),
                                               QStringLiteral("2001:db8::5")}
                               << QString();
    QTest::newRow("IPv6 before IPv4")
        << QStringList {QStringLiteral("::1"), QStringLiteral("2001:db8::5"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("172.16.0.9"),
                        QStringLiteral("10.1.1.1")}
        << QStringLiteral("172.16.0.9");
}

void tst_PcInfo::firstIpv4()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, expected);
    QList<QHostAddress> list;
    for (const QString &text : addresses)
        list.append(QHostAddress(text));
    QCOMPARE(PcInfo::firstIpv4(list), expected);
}

void tst_PcInfo::localIpv4WalksTheInterfaces()
{
    const QString address = PcInfo::localIpv4();
    QCOMPARE(address, PcInfo::firstIpv4(QNetworkInterface::allAddresses()));
    QVERIFY(address != QLatin1String("127.0.0.1"));
}

void tst_PcInfo::cpuNameFromTheProcessorKey()
{
    const QString name = QStringLiteral("Example(R) Core(TM) i7-9700 CPU @ 3.00GHz");
    {
        RegistrySettings key(processorKey);
        key.setValue(QStringLiteral("ProcessorNameString"), name);
        key.setValue(QStringLiteral("~MHz"), 3000);
        key.sync();
    }
    QCOMPARE(PcInfo::cpuName(), name);
}

void tst_PcInfo::cpuNameEmptyWithoutTheValue()
{
    {
        RegistrySettings key(processorKey);
        key.remove(QStringLiteral("ProcessorNameString"));
        key.sync();
    }
    QCOMPARE(PcInfo::cpuName(), QString());
}

QRV_TEST_MAIN(tst_PcInfo)
#include "tst_pcinfo.moc"
