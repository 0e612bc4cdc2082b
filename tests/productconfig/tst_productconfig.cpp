#include "configkey.h"
#include "configstamper.h"
#include "logcapture.h"
#include "productconfig.h"
#include "testsandbox.h"

#include <QtTest>

namespace {

// Every key of the record, from the fixture.
QByteArray fullRecordJson()
{
    QFile file(qEnvironmentVariable("QRV_TEST_DATA") + QStringLiteral("/full.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture full.json missing");
    return file.readAll();
}

} // namespace

class tst_ProductConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void fullRecordFillsEveryField();
    void missingKeysTakeEmptyValues_data();
    void missingKeysTakeEmptyValues();
    void notJsonKeepsValuesSilently_data();
    void notJsonKeepsValuesSilently();
    void caseDifferingKeysAreMissing();
    void otherTypesConvert();
    void reportUrlIsLogged();
    void loadDeciphersWithTheBuildKey();
    void loadOfUndecipherableTextKeepsDefaults();
};

void tst_ProductConfig::defaults()
{
    const ProductConfig config;
    QCOMPARE(config.SupportLanguage, QStringList {QStringLiteral("zh-cn")});
    QCOMPARE(config.DefaultLanguage, QStringLiteral("zh-cn"));
    QVERIFY(!config.Preview);
    QVERIFY(!config.PackageType);
    QVERIFY(config.I18nName.isEmpty());
    QVERIFY(config.ExeFileName.isEmpty());
    QVERIFY(config.ProductName.isEmpty());
    QCOMPARE(ProductConfig::tailMarker(), Q_INT64_C(123456789));
}

void tst_ProductConfig::fullRecordFillsEveryField()
{
    ProductConfig c;
    c.parseJson(fullRecordJson());
    QMap<QString, QString> names;
    names.insert(QStringLiteral("en-us"), QStringLiteral("Star Game"));
    names.insert(QStringLiteral("zh-cn"), QStringLiteral("星游"));
    QCOMPARE(c.I18nName, names);
    const QVector<QPair<QString ProductConfig::*, const char *>> texts {
        {&ProductConfig::ProductName, "QRV"},
        {&ProductConfig::ProductDisplayName, "Quorvane Launcher"},
        {&ProductConfig::SrcPath, "src"},
        {&ProductConfig::OutputPath, "out"},
        {&ProductConfig::InstallerSingleId, "qrv-installer-1"},
        {&ProductConfig::InstallAppendPath, "QRV"},
        {&ProductConfig::StartMenuDir, "Quorvane Games"},
        {&ProductConfig::LauncherExeName, "QRV.exe"},
        {&ProductConfig::Publisher, "Maker"},
        {&ProductConfig::WebSiteUrl, "https://example.test"},
        {&ProductConfig::ProtocolUrl, "https://example.test/p"},
        {&ProductConfig::PrivacyProtocolUrl, "https://example.test/pp"},
        {&ProductConfig::ChildPrivacyProtocolUrl, "https://example.test/c"},
        {&ProductConfig::LauncherVersion, "1.2.3.4"},
        {&ProductConfig::EnvValue, "production"},
        {&ProductConfig::Region, "cn"},
        {&ProductConfig::ReportUrl, "http://127.0.0.1:9/report"},
        {&ProductConfig::AppId, "app-9"},
        {&ProductConfig::CPS, "cps-1"},
        {&ProductConfig::Channel, "ch"},
        {&ProductConfig::SubChannel, "sub"},
        {&ProductConfig::DefaultLanguage, "en-us"},
        {&ProductConfig::Copyright, "(c)"},
        {&ProductConfig::ExeCopyright, "(c) exe"},
        {&ProductConfig::CompanyName, "Maker Co"},
        {&ProductConfig::SignName, "Maker Sign"},
        {&ProductConfig::PrimaryGame, "star"},
    };
    for (const auto &text : texts)
        QCOMPARE(c.*text.first, QString::fromUtf8(text.second));
    QVERIFY(c.Preview);
    QVERIFY(c.PackageType);
    QCOMPARE(c.SupportLanguage, (QStringList {"zh-cn", "en-us"}));
    QCOMPARE(c.ExeFileName, (QStringList {"a.exe", "b.exe"}));
}

void tst_ProductConfig::missingKeysTakeEmptyValues_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("only unknown keys") << QByteArray(R"({"Unknown": "x", "Other": [1]})");
    QTest::newRow("top-level array") << QByteArray(R"([{"ProductName": "QRV"}, 1])");
}

void tst_ProductConfig::missingKeysTakeEmptyValues()
{
    QFETCH(QByteArray, json);
    ProductConfig c;
    c.parseJson(fullRecordJson());
    c.parseJson(json);
    // The defaults do not come back: a parsed record without the keys has them empty.
    QVERIFY(c.SupportLanguage.isEmpty());
    QVERIFY(c.DefaultLanguage.isEmpty());
    QVERIFY(c.I18nName.isEmpty());
    QVERIFY(c.ProductName.isEmpty());
    QVERIFY(c.InstallerSingleId.isEmpty());
    QVERIFY(c.ReportUrl.isEmpty());
    QVERIFY(!c.Preview);
    QVERIFY(!c.PackageType);
    QVERIFY(c.ExeFileName.isEmpty());
}

void tst_ProductConfig::notJsonKeepsValuesSilently_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("prose") << QByteArray("not json");
    QTest::newRow("cut short") << fullRecordJson().left(fullRecordJson().size() / 2);
    QTest::newRow("trailing garbage") << QByteArray(R"({"ProductName": "X"} x)");
}

void tst_ProductConfig::notJsonKeepsValuesSilently()
{
    QFETCH(QByteArray, text);
    ProductConfig c;
    c.ProductName = QStringLiteral("kept");
    LogCapture capture;
    c.parseJson(text);
    QCOMPARE(capture.messages(), QStringList());
    QCOMPARE(c.ProductName, QStringLiteral("kept"));
    QCOMPARE(c.SupportLanguage, QStringList {QStringLiteral("zh-cn")});
    QCOMPARE(c.DefaultLanguage, QStringLiteral("zh-cn"));
}

void tst_ProductConfig::caseDifferingKeysAreMissing()
{
    ProductConfig c;
    c.parseJson(R"({"productname": "QRV", "INSTALLERSINGLEID": "id", "region": "cn",
                    "supportLanguage": ["en-us"], "ProductName": "Right"})");
    QCOMPARE(c.ProductName, QStringLiteral("Right"));
    QVERIFY(c.InstallerSingleId.isEmpty());
    QVERIFY(c.Region.isEmpty());
    QVERIFY(c.SupportLanguage.isEmpty());
}

void tst_ProductConfig::otherTypesConvert()
{
    ProductConfig c;
    c.parseJson(R"({"ProductName": 42, "Region": ["cn"], "AppId": {"a": 1}, "I18nName": "x",
                    "PackageType": "true", "Preview": 1, "SupportLanguage": "en-us",
                    "DefaultLanguage": null})");
    QCOMPARE(c.ProductName, QStringLiteral("42"));
    QVERIFY(c.Region.isEmpty());
    QVERIFY(c.AppId.isEmpty());
    QVERIFY(c.I18nName.isEmpty());
    QVERIFY(c.PackageType);
    QVERIFY(c.Preview);
    QCOMPARE(c.SupportLanguage, QStringList {QStringLiteral("en-us")});
    QVERIFY(c.DefaultLanguage.isEmpty());
}

void tst_ProductConfig::reportUrlIsLogged()
{
    ProductConfig c;
    const QString logged = QStringLiteral("reportUrl:  \"http://127.0.0.1:9/r?a=\\\"b\\\"\"");
    QTest::ignoreMessage(QtDebugMsg, qPrintable(logged));
    c.parseJson(R"({"ReportUrl": "http://127.0.0.1:9/r?a=\"b\""})");
    LogCapture capture;
    c.parseJson("{}");
    QCOMPARE(capture.messages(), QStringList {QStringLiteral("reportUrl:  \"\"")});
}

void tst_ProductConfig::loadDeciphersWithTheBuildKey()
{
    ProductConfig c;
    c.load(ConfigStamper::encryptText(fullRecordJson(), qrvConfigKey, 0x03));
    QCOMPARE(c.InstallerSingleId, QStringLiteral("qrv-installer-1"));
    QCOMPARE(c.I18nName.value(QStringLiteral("zh-cn")), QStringLiteral("星游"));
}

void tst_ProductConfig::loadOfUndecipherableTextKeepsDefaults()
{
    ProductConfig c;
    c.load(ConfigStamper::encryptText(fullRecordJson(), ~qrvConfigKey, 0x02));
    QVERIFY(c.InstallerSingleId.isEmpty());
    QCOMPARE(c.SupportLanguage, QStringList {QStringLiteral("zh-cn")});
    QCOMPARE(c.DefaultLanguage, QStringLiteral("zh-cn"));
}

QRV_TEST_MAIN(tst_ProductConfig)
#include "tst_productconfig.moc"
