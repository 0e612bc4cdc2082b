#pragma once

#include "languageoperator.h"
#include "productconfig.h"
#include "productregistry.h"

#include <QObject>
#include <QString>

// The uninstaller's process-wide shared state.
class DataCenter : public QObject
{
    Q_OBJECT

public:
    static DataCenter *instance();

    explicit DataCenter(QObject *parent = nullptr);
    ~DataCenter() override;

    QString i18nName() const;
    QString currentLanguage() const;
    LanguageOperator *languageOperator();
    QString defaultProductName() const;
    ProductRegistry *productRegistry();
    QString installSource() const;
    QString startMenuDir() const;
    QString launcherDisplayName() const;

    // Written only by the constructor; readers take a copy.
    ProductConfig config;
    QString installDir;
    QString gameInstallPath;
    QString gameStartName;
    int retryTimes;
    QString ifDeleteGame;
    QString ifDeleteUserData;

private:
    void ReadConfig();

    LanguageOperator m_languageOperator;
    ProductRegistry m_productRegistry;
};
