#include "languageoperator.h"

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
