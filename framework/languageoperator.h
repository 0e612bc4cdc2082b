#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QTranslator;

// The application's UI language: the supported codes, the default code and the current one.
// Written once at start-up on the GUI thread, only read afterwards.
class LanguageOperator
{
public:
    LanguageOperator();

    void setSupportLanguages(const QStringList &languages);
    void setDefaultLanguage(const QString &language);
    QString currentLanguage() const;

    QStringList supportLanguages() const { return m_supportLanguages; }
    QString defaultLanguage() const { return m_defaultLanguage; }

    // The code for the user's Windows UI language, or the default code when it has none.
    QString systemLanguage() const;

    // Chooses the current code (the requested one, else the system's; the default when the
    // choice is not supported) and loads its translation file, from the bundle or else from
    // "languages/" beside the executable. True when a file was loaded.
    bool loadLanguage(QTranslator *translator, const QString &language);

    // The UI font for the current code.
    QFont languageFont() const;

private:
    QString m_currentLanguage;
    QString m_defaultLanguage;
    QStringList m_supportLanguages;
};
