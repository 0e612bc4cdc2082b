/*
 * Tests LanguageOperator and GetUserDefaultUILanguage under controlled LC_ALL, LC_MESSAGES and
 * LANG values, which LocaleEnvironment sets for one test row and restores afterwards. Loading
 * tests check the chosen code, the return value and the translator contents, and declare the exact
 * debug and warning lines the operator prints with QTest::ignoreMessage. Two tests run this
 * executable again as a child process, marked by an environment variable: one runs from a
 * temporary copy beside a languages directory, the other registers fixture fonts in initTestCase.
 * The parent checks the child's PASS lines in its output.
 */
#include "languageoperator.h"
#include "testsandbox.h"
#include "uilanguage.h"

#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// The locale variables the UI language is read from, set for one scope and restored after.
class LocaleEnvironment
{
public:
    // A null QByteArray unsets the variable, while an empty non-null one sets it to an empty
    // value; rows rely on telling these apart.
    LocaleEnvironment(const QByteArray &lcAll, const QByteArray &lcMessages, const QByteArray &lang)
    {
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
    }
    explicit LocaleEnvironment(const QByteArray &lang)
        : LocaleEnvironment({}, {}, lang)
    { }
    // A variable that was unset before (saved value null) is unset again; every other variable
    // gets its old value back.
    ~LocaleEnvironment()
    {
        for (const auto &saved : qAsConst(m_saved)) {
            if (saved.second.isNull())
                qunsetenv(saved.first);
            else
                qputenv(saved.first, saved.second);
        }
    }

private:
    void set(const char *name, const QByteArray &value)
    {
        // The previous state is saved before the change; a variable that was unset is recorded as
        // a null QByteArray.
        m_saved.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Name and previous value of each variable; the names are string literals, so the pointers
    // stay valid.
    QVector<QPair<const char *, QByteArray>> m_saved;
};

QString appLanguagesDir()
{
    // The directory named in the operator's load-failure warning. The trailing slash lets a code
    // and ".qm" be appended directly.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/languages/");
}

// ignoreMessage matches the whole message, so this must equal the operator's debug line exactly,
// including the two spaces and the quotes.
QByteArray currentLanguageLine(const QString &code)
{
    return "current language:  \"" + code.toUtf8() + '"';
}

QByteArray loadFailedLine(const QString &path)
{
    return "LanguageOperator load .qm file failed, path:  \"" + path.toUtf8() + '"';
}

// The translation's own language as its source file names it: "ja-jp" is "ja_JP".
QString translatorCode(const QTranslator &translator)
{
    // Used to confirm that the loaded translation is the one for the chosen code.
    return translator.language().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Only the presence of each variable is checked; runChild sets it to "1".
const char *const childVariable = "QRV_LANGUAGE_CHILD";
const char *const fixtureFontsVariable = "QRV_FIXTURE_FONTS";

// Runs one test function of `program` with `variable` set, and returns its output.
QByteArray runChild(const QString &program, const QString &function, const char *variable,
                    bool *passed)
{
    QProcess child;
    // The child inherits this process's environment plus the marker variable.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Passing the function name as the argument makes QtTest run only that test function in the
    // child.
    child.start(program, {function});
    const bool finished = child.waitForFinished(60000);
    // errorString is appended, so a failed start or a timeout shows up in the failure message.
    const QByteArray output = child.readAll() + child.errorString().toUtf8();
    *passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return output;
}

} // namespace

class tst_LanguageOperator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void uiLanguageFromLocale_data();
    void uiLanguageFromLocale();
    void systemLanguage_data();
    void systemLanguage();
    void loadLanguage_data();
    void loadLanguage();
    void emptyDefaultGivesBareSuffix();
    void loadsBesideExecutable();
    // None of the families is installed here; the fixture fonts that bear their names are
    // registered only in a child run, before any font is asked for: Qt keeps the engine it
    // chose for a font request even after an application font is added.
    void fontFallback_data();
    void fontFallback();
    void fontFamilyPerLanguage_data();
    void fontFamilyPerLanguage();
    void cleanupTestCase();

private:
    void registerFixtureFonts();
    QVector<int> m_fontIds;
};

// initTestCase runs before any test function, so in the font child run the fixture fonts exist
// before any font is resolved.
void tst_LanguageOperator::initTestCase()
{
    if (qEnvironmentVariableIsSet(fixtureFontsVariable))
        registerFixtureFonts();
}

// Rows map single LANG values to expected numbers, check that codeset, @modifier and letter case
// are ignored, and check the precedence LC_ALL, then LC_MESSAGES, then LANG, with empty values
// skipped. C, POSIX, unknown languages and an empty environment all give the same fallback value.
void tst_LanguageOperator::uiLanguageFromLocale_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcMessages");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("expected");

    // Null, so LocaleEnvironment unsets the variable rather than setting it to empty.
    const QByteArray unset;
    QTest::newRow("ja_JP.UTF-8") << unset << unset << QByteArray("ja_JP.UTF-8") << 0x0411;
    QTest::newRow("zh_TW") << unset << unset << QByteArray("zh_TW") << 0x0404;
    QTest::newRow("zh_HK") << unset << unset << QByteArray("zh_HK.UTF-8") << 0x0C04;
    QTest::newRow("zh_CN") << unset << unset << QByteArray("zh_CN.GB18030") << 0x0804;
    QTest::newRow("zh_SG") << unset << unset << QByteArray("zh_SG") << 0x1004;
    QTest::newRow("zh_MO") << unset << unset << QByteArray("zh_MO") << 0x1404;
    QTest::newRow("zh alone") << unset << unset << QByteArray("zh") << 0x0804;
    QTest::newRow("de_DE") << unset << unset << QByteArray("de_DE.UTF-8") << 0x0407;
    QTest::newRow("de_AT@euro") << unset << unset << QByteArray("de_AT@euro") << 0x0C07;
    QTest::newRow("en_US") << unset << unset << QByteArray("en_US.UTF-8") << 0x0409;
    QTest::newRow("en_GB") << unset << unset << QByteArray("en_GB.UTF-8") << 0x0809;
    QTest::newRow("es_ES") << unset << unset << QByteArray("es_ES.UTF-8") << 0x0C0A;
    QTest::newRow("es_MX") << unset << unset << QByteArray("es_MX.UTF-8") << 0x080A;
    QTest::newRow("fr_FR") << unset << unset << QByteArray("fr_FR.UTF-8") << 0x040C;
    QTest::newRow("fr_CA") << unset << unset << QByteArray("fr_CA.UTF-8") << 0x0C0C;
    QTest::newRow("it_IT") << unset << unset << QByteArray("it_IT.UTF-8") << 0x0410;
    QTest::newRow("ko_KR") << unset << unset << QByteArray("ko_KR.EUC-KR") << 0x0412;
    QTest::newRow("pt_PT") << unset << unset << QByteArray("pt_PT.UTF-8") << 0x0816;
    QTest::newRow("pt_BR") << unset << unset << QByteArray("pt_BR.UTF-8") << 0x0416;
    QTest::newRow("ru_RU") << unset << unset << QByteArray("ru_RU.KOI8-R") << 0x0419;
    QTest::newRow("th_TH") << unset << unset << QByteArray("th_TH.UTF-8") << 0x041E;
    QTest::newRow("tr_TR") << unset << unset << QByteArray("tr_TR.UTF-8") << 0x041F;
    QTest::newRow("id_ID") << unset << unset << QByteArray("id_ID.UTF-8") << 0x0421;
    QTest::newRow("vi_VN") << unset << unset << QByteArray("vi_VN") << 0x042A;
    // A territory with no entry of its own gives the same value as it_IT.
    QTest::newRow("unlisted territory") << unset << unset << QByteArray("it_SM.UTF-8") << 0x0410;
    QTest::newRow("case") << unset << unset << QByteArray("JA_jp.utf8") << 0x0411;
    QTest::newRow("C") << unset << unset << QByteArray("C.UTF-8") << 0x007F;
    QTest::newRow("POSIX") << unset << unset << QByteArray("POSIX") << 0x007F;
    QTest::newRow("unknown language") << unset << unset << QByteArray("nl_NL.UTF-8") << 0x007F;
    QTest::newRow("nothing set") << unset << unset << unset << 0x007F;
    QTest::newRow("LC_ALL first") << QByteArray("ko_KR.UTF-8") << QByteArray("fr_FR.UTF-8")
                                  << QByteArray("ja_JP.UTF-8") << 0x0412;
    QTest::newRow("LC_MESSAGES before LANG")
        << unset << QByteArray("fr_FR.UTF-8") << QByteArray("ja_JP.UTF-8") << 0x040C;
    // Empty but set: these variables are expected to be passed over in favour of LANG.
    QTest::newRow("empty LC_ALL skipped")
        << QByteArray("") << QByteArray("") << QByteArray("zh_TW.UTF-8") << 0x0404;
    // Unlike an empty value, "C" in LC_ALL is taken and wins over LANG.
    QTest::newRow("LC_ALL C wins")
        << QByteArray("C") << unset << QByteArray("ja_JP.UTF-8") << 0x007F;
}

void tst_LanguageOperator::uiLanguageFromLocale()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcMessages);
    QFETCH(QByteArray, lang);
    QFETCH(int, expected);
    // env lives until the end of the function, so the variables are restored only after the
    // comparison.
    LocaleEnvironment env(lcAll, lcMessages, lang);
    QCOMPARE(int(GetUserDefaultUILanguage()), expected);
}

// Several territories fold into one code (zh_HK, zh_MO and zh_SG to zh-cn, pt_BR to pt-pt), and a
// locale with no mapping gives the default language.
void tst_LanguageOperator::systemLanguage_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zh_TW") << QByteArray("zh_TW.UTF-8") << "zh-tw";
    QTest::newRow("zh_HK") << QByteArray("zh_HK.UTF-8") << "zh-cn";
    QTest::newRow("zh_MO") << QByteArray("zh_MO.UTF-8") << "zh-cn";
    QTest::newRow("zh_SG") << QByteArray("zh_SG.UTF-8") << "zh-cn";
    QTest::newRow("zh_CN") << QByteArray("zh_CN.UTF-8") << "zh-cn";
    QTest::newRow("de_CH") << QByteArray("de_CH.UTF-8") << "de-de";
    QTest::newRow("en_GB") << QByteArray("en_GB.UTF-8") << "en-us";
    QTest::newRow("es_MX") << QByteArray("es_MX.UTF-8") << "es-es";
    QTest::newRow("fr_BE") << QByteArray("fr_BE.UTF-8") << "fr-fr";
    QTest::newRow("it_IT") << QByteArray("it_IT.UTF-8") << "it-it";
    QTest::newRow("ja_JP") << QByteArray("ja_JP.UTF-8") << "ja-jp";
    QTest::newRow("ko_KR") << QByteArray("ko_KR.UTF-8") << "ko-kr";
    QTest::newRow("pt_BR") << QByteArray("pt_BR.UTF-8") << "pt-pt";
    QTest::newRow("ru_RU") << QByteArray("ru_RU.UTF-8") << "ru-ru";
    QTest::newRow("th_TH") << QByteArray("th_TH.UTF-8") << "th-th";
    QTest::newRow("tr_TR") << QByteArray("tr_TR.UTF-8") << "tr-tr";
    QTest::newRow("id_ID") << QByteArray("id_ID.UTF-8") << "id-id";
    QTest::newRow("vi_VN") << QByteArray("vi_VN.UTF-8") << "vi-vn";
    QTest::newRow("outside the table") << QByteArray("nl_NL.UTF-8") << "xx-default";
    QTest::newRow("C") << QByteArray("C") << "xx-default";
}

void tst_LanguageOperator::systemLanguage()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, expected);
    LocaleEnvironment env(locale);
    LanguageOperator op;
    // A marker default, so rows that fall back to it can be told apart.
    op.setDefaultLanguage(QStringLiteral("xx-default"));
    QCOMPARE(op.systemLanguage(), expected);
}

// Expected selection: a non-empty stored code is used if it is in the supported list with the same
// case, otherwise the default is used. An empty stored code uses the system language if it is
// supported, otherwise the default. The default is used even when it is not in the list, and
// loaded is false only for codes with no .qm file (nl-nl here).
void tst_LanguageOperator::loadLanguage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QStringList>("supported");
    QTest::addColumn<QString>("defaultCode");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("loaded");

    const QStringList several {"zh-cn", "en-us", "de-de", "ja-jp", "zh-tw"};
    QTest::newRow("stored supported") << "ja-jp" << QByteArray("de_DE.UTF-8") << several << "zh-cn"
                                      << "ja-jp" << true;
    QTest::newRow("stored unsupported, system supported")
        << "fr-fr" << QByteArray("de_DE.UTF-8") << several << "zh-cn"
        << "zh-cn" << true;
    QTest::newRow("stored differs in case")
        << "JA-JP" << QByteArray("ja_JP.UTF-8") << several << "en-us"
        << "en-us" << true;
    QTest::newRow("empty stored, system supported")
        << "" << QByteArray("de_AT.UTF-8") << several << "zh-cn"
        << "de-de" << true;
    QTest::newRow("empty stored, system unsupported")
        << "" << QByteArray("ko_KR.UTF-8") << several << "en-us"
        << "en-us" << true;
    QTest::newRow("empty stored, system outside the table")
        << "" << QByteArray("nl_NL.UTF-8") << several << "ja-jp"
        << "ja-jp" << true;
    QTest::newRow("0x0404") << "" << QByteArray("zh_TW.UTF-8") << several << "en-us"
                            << "zh-tw" << true;
    QTest::newRow("0x0C04") << "" << QByteArray("zh_HK.UTF-8") << several << "en-us"
                            << "zh-cn" << true;
    QTest::newRow("empty supported list, stored")
        << "zh-cn" << QByteArray("zh_CN.UTF-8") << QStringList() << "th-th"
        << "th-th" << true;
    QTest::newRow("empty supported list, system")
        << "" << QByteArray("zh_CN.UTF-8") << QStringList() << "vi-vn"
        << "vi-vn" << true;
    QTest::newRow("default not supported itself")
        << "ko-kr" << QByteArray("ko_KR.UTF-8") << QStringList {"ja-jp"} << "tr-tr"
        << "tr-tr" << true;
    QTest::newRow("default without a file")
        << "ko-kr" << QByteArray("ko_KR.UTF-8") << QStringList {"ja-jp"} << "nl-nl"
        << "nl-nl" << false;
    QTest::newRow("supported without a file")
        << "nl-nl" << QByteArray("C") << QStringList {"nl-nl"} << "zh-cn"
        << "nl-nl" << false;
}

void tst_LanguageOperator::loadLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, locale);
    QFETCH(QStringList, supported);
    QFETCH(QString, defaultCode);
    QFETCH(QString, expected);
    QFETCH(bool, loaded);

    LocaleEnvironment env(locale);
    LanguageOperator op;
    op.setSupportLanguages(supported);
    op.setDefaultLanguage(defaultCode);
    // Before any load, the current language is empty.
    QVERIFY(op.currentLanguage().isEmpty());

    // ignoreMessage must be called before the message is printed, so the expected warnings are
    // declared before loadLanguage.
    if (!loaded)
        QTest::ignoreMessage(
            QtWarningMsg,
            loadFailedLine(appLanguagesDir() + expected + QStringLiteral(".qm")).constData());
    // The debug line is expected on every call, whether or not the load succeeds.
    QTest::ignoreMessage(QtDebugMsg, currentLanguageLine(expected).constData());
    QTranslator translator;
    QCOMPARE(op.loadLanguage(&translator, stored), loaded);
    QCOMPARE(op.currentLanguage(), expected);
    // A failed load leaves the translator empty.
    QCOMPARE(translator.isEmpty(), !loaded);
    if (loaded)
        QCOMPARE(translatorCode(translator), expected);
}

void tst_LanguageOperator::emptyDefaultGivesBareSuffix()
{
    // The locale is set, but with no supported list and no default the chosen code is empty, so
    // the path is just the languages directory plus ".qm" and the load fails.
    LocaleEnvironment env("ja_JP.UTF-8");
    LanguageOperator op;
    QTest::ignoreMessage(QtWarningMsg,
                         loadFailedLine(appLanguagesDir() + QStringLiteral(".qm")).constData());
    QTest::ignoreMessage(QtDebugMsg, currentLanguageLine(QString()).constData());
    QTranslator translator;
    QVERIFY(!op.loadLanguage(&translator, QString()));
    QVERIFY(op.currentLanguage().isEmpty());
    QVERIFY(translator.isEmpty());
}

// The executable's own directory is fixed, so this runs in a copy of the test placed beside a
// "languages" directory; the copy runs this same function and does the loading.
void tst_LanguageOperator::loadsBesideExecutable()
{
    if (qEnvironmentVariableIsSet(childVariable)) {
        LanguageOperator op;
        op.setSupportLanguages({QStringLiteral("nl-nl"), QStringLiteral("ja-jp")});
        op.setDefaultLanguage(QStringLiteral("zh-cn"));
        QTranslator translator;
        // nl-nl fails to load in the loadLanguage rows, so success here can only come from the
        // copied file in the languages directory beside this copy.
        QVERIFY(op.loadLanguage(&translator, QStringLiteral("nl-nl")));
        QCOMPARE(op.currentLanguage(), QStringLiteral("nl-nl"));
        QCOMPARE(translator.translate("UnInstallPage", "button_cancel"),
                 QStringLiteral("Annuleren"));

        // A file in the bundle wins over one of the same name beside the executable.
        QTranslator bundled;
        QVERIFY(op.loadLanguage(&bundled, QStringLiteral("ja-jp")));
        QCOMPARE(bundled.translate("UnInstallPage", "button_cancel"), QStringLiteral("キャンセル"));
        return;
    }

    // Parent side: builds a temporary directory, copies this executable into it, and places the
    // same fixture .qm there under two names.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("languages"))));
    const QString copy = dir.filePath(QStringLiteral("tst_languageoperator"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    for (const char *name : {"nl-nl.qm", "ja-jp.qm"})
        QVERIFY(QFile::copy(QStringLiteral(QRV_FIXTURE_QM),
                            dir.filePath(QStringLiteral("languages/") + QLatin1String(name))));

    bool passed = false;
    const QByteArray output
        = runChild(copy, QStringLiteral("loadsBesideExecutable"), childVariable, &passed);
    QVERIFY2(passed, output.constData());
    // Exit code 0 would also follow a skip, so the PASS line confirms that the child branch
    // actually ran and passed.
    QVERIFY2(output.contains("PASS   : tst_LanguageOperator::loadsBesideExecutable()"),
             output.constData());
}

// These rows run without the fixture fonts, so every code, including the empty one, is expected to
// give the same fallback font.
void tst_LanguageOperator::fontFallback_data()
{
    QTest::addColumn<QString>("code");
    for (const char *code : {"zh-cn", "zh-tw", "ko-kr", "ja-jp", "th-th", "en-us", "ru-ru", ""})
        QTest::newRow(*code ? code : "empty") << QString::fromLatin1(code);
}

void tst_LanguageOperator::fontFallback()
{
    QFETCH(QString, code);
    // With the fixture fonts registered the family would resolve differently, so these rows are
    // skipped in the font child run.
    if (qEnvironmentVariableIsSet(fixtureFontsVariable))
        QSKIP("the fixture fonts are registered in this run");
    LanguageOperator op;
    op.setSupportLanguages({code});
    QTranslator translator;
    QTest::ignoreMessage(QtDebugMsg, currentLanguageLine(code).constData());
    // An empty code has no file, only ".qm" under the languages directory, so a load warning is
    // expected.
    if (code.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, loadFailedLine(appLanguagesDir() + ".qm").constData());
    op.loadLanguage(&translator, code);
    QCOMPARE(op.currentLanguage(), code);

    // Fallback: a fixed family with no pixel size (−1), the default point size, normal weight and
    // normal style.
    const QFont font = op.languageFont();
    QCOMPARE(font.family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(font.pixelSize(), -1);
    QCOMPARE(font.pointSizeF(), QFont().pointSizeF());
    QCOMPARE(font.weight(), int(QFont::Normal));
    QCOMPARE(font.style(), QFont::StyleNormal);
}

void tst_LanguageOperator::registerFixtureFonts()
{
    // The fonts are registered only once, even if this is called again.
    if (!m_fontIds.isEmpty())
        return;
    // QFINDTESTDATA locates the fonts directory relative to the test's source or executable.
    const QDir fonts(QFINDTESTDATA("data/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
        // addApplicationFont returns −1 when a file cannot be loaded.
        QVERIFY2(id >= 0, qPrintable(file));
        m_fontIds.append(id);
    }
    // Exactly six .ttf fixtures are expected in the directory.
    QCOMPARE(m_fontIds.size(), 6);
}

// Five codes each have their own family and the remaining codes share one. "ZH-CN" shows that
// matching is case-sensitive, and the empty code falls back like the shared ones.
void tst_LanguageOperator::fontFamilyPerLanguage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("family");
    QTest::newRow("zh-cn") << "zh-cn"
                           << "Microsoft YaHei UI";
    QTest::newRow("zh-tw") << "zh-tw"
                           << "Microsoft JhengHei";
    QTest::newRow("ko-kr") << "ko-kr"
                           << "Malgun Gothic";
    QTest::newRow("ja-jp") << "ja-jp"
                           << "Meiryo";
    QTest::newRow("th-th") << "th-th"
                           << "Leelawadee";
    for (const char *code :
         {"en-us", "de-de", "es-es", "fr-fr", "it-it", "pt-pt", "ru-ru", "tr-tr", "id-id", "vi-vn"})
        QTest::newRow(code) << code << "Segoe UI";
    QTest::newRow("other case") << "ZH-CN"
                                << "Segoe UI";
    QTest::newRow("empty") << ""
                           << "Segoe UI";
}

void tst_LanguageOperator::fontFamilyPerLanguage()
{
    QFETCH(QString, code);
    QFETCH(QString, family);
    if (!qEnvironmentVariableIsSet(fixtureFontsVariable)) {
        // Static, so the child runs once on the first row and its output serves every later row;
        // each row then looks for its own tagged PASS line.
        static bool passed = false;
        static const QByteArray output
            = runChild(QCoreApplication::applicationFilePath(),
                       QStringLiteral("fontFamilyPerLanguage"), fixtureFontsVariable, &passed);
        const QByteArray pass = QByteArray("PASS   : tst_LanguageOperator::fontFamilyPerLanguage(")
            + QTest::currentDataTag() + ')';
        QVERIFY2(output.contains(pass), output.constData());
        return;
    }

    LanguageOperator op;
    op.setSupportLanguages({code});
    QTranslator translator;
    QTest::ignoreMessage(QtDebugMsg, currentLanguageLine(code).constData());
    // Only the upper-case and empty codes have no .qm file, so only they produce the load warning.
    if (code == QLatin1String("ZH-CN") || code.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             loadFailedLine(appLanguagesDir() + code + ".qm").constData());
    op.loadLanguage(&translator, code);

    const QFont font = op.languageFont();
    QCOMPARE(font.family(), family);
    // With the fixture fonts present, the font must have pixel size 14 and match its family
    // exactly.
    QCOMPARE(font.pixelSize(), 14);
    QVERIFY(font.exactMatch());
    // QFontInfo reports the family actually resolved, confirming a registered fixture font is used
    // and not a substitute.
    QCOMPARE(QFontInfo(font).family(), family);
}

void tst_LanguageOperator::cleanupTestCase()
{
    // Removes the fonts registered in a font child run; in a parent run the list is empty.
    for (int id : qAsConst(m_fontIds))
        QFontDatabase::removeApplicationFont(id);
}

QRV_TEST_MAIN(tst_LanguageOperator)
#include "tst_languageoperator.moc"
