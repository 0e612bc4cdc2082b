#pragma once

#include <QString>
#include <QStringList>

// The application's UI language: the supported codes, the default code and the current one.
class LanguageOperator
{
public:
    LanguageOperator();

    void setSupportLanguages(const QStringList &languages);
    void setDefaultLanguage(const QString &language);
    QString currentLanguage() const;

    QStringList supportLanguages() const { return m_supportLanguages; }
    QString defaultLanguage() const { return m_defaultLanguage; }

private:
    QString m_currentLanguage;
    QString m_defaultLanguage;
    QStringList m_supportLanguages;
};
