#include "languageoperator.h"

#include "uilanguage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTranslator>

namespace {

struct PrimaryLanguage
{
    int primaryId;
    const char *code;
};

const PrimaryLanguage primaryLanguages[] = {
    {0x04, "zh-cn"}, {0x07, "de-de"}, {0x09, "en-us"}, {0x0A, "es-es"}, {0x0C, "fr-fr"},
    {0x10, "it-it"}, {0x11, "ja-jp"}, {0x12, "ko-kr"}, {0x16, "pt-pt"}, {0x19, "ru-ru"},
    {0x1E, "th-th"}, {0x1F, "tr-tr"}, {0x21, "id-id"}, {0x2A, "vi-vn"},
};

// Chinese as used in Taiwan; every other Chinese id reads simplified Chinese.
constexpr LANGID chineseTaiwan = 0x0404;

struct LanguageFamily
{
    const char *code;
    const char *family;
};

const LanguageFamily languageFamilies[] = {
    {"zh-cn", "Microsoft YaHei UI"}, {"zh-tw", "Microsoft JhengHei"},
    {"ko-kr", "Malgun Gothic"},      {"ja-jp", "Meiryo"},
    {"th-th", "Leelawadee"},
};

} // namespace

LanguageOperator::LanguageOperator() = default;

void LanguageOperator::setSupportLanguages(const QStringList &languages)
{
    m_supportLanguages = languages;
}

void LanguageOperator::setDefaultLanguage(const QString &language)
{
    m_defaultLanguage = language;
}

QString LanguageOperator::currentLanguage() const
{
    return m_currentLanguage;
}

QString LanguageOperator::systemLanguage() const
{
    const LANGID id = GetUserDefaultUILanguage();
    if (id == chineseTaiwan)
        return QStringLiteral("zh-tw");
    const int primaryId = id & 0x3FF;
    for (const PrimaryLanguage &row : primaryLanguages) {
        if (row.primaryId == primaryId)
            return QString::fromLatin1(row.code);
    }
    return m_defaultLanguage;
}

bool LanguageOperator::loadLanguage(QTranslator *translator, const QString &language)
{
    m_currentLanguage = language.isEmpty() ? systemLanguage() : language;
    if (!m_supportLanguages.contains(m_currentLanguage))
        m_currentLanguage = m_defaultLanguage;

    const QString fileName = m_currentLanguage + QStringLiteral(".qm");
    bool loaded = translator->load(QStringLiteral(":/languages/") + fileName);
    if (!loaded) {
        const QString path
            = QCoreApplication::applicationDirPath() + QStringLiteral("/languages/") + fileName;
        loaded = translator->load(path);
        if (!loaded)
            qWarning() << "LanguageOperator load .qm file failed, path: " << path;
    }
    qDebug() << "current language: " << m_currentLanguage;
    return loaded;
}

QFont LanguageOperator::languageFont() const
{
    QString family = QStringLiteral("Segoe UI");
    for (const LanguageFamily &row : languageFamilies) {
        if (m_currentLanguage == QLatin1String(row.code)) {
            family = QString::fromLatin1(row.family);
            break;
        }
    }
    QFont font(family);
    font.setPixelSize(14);
    if (font.exactMatch())
        return font;
    return QFont(QStringLiteral("Microsoft YaHei"));
}
