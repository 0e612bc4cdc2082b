#include "httpnetworkmanager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

HttpNetworkManager::HttpNetworkManager(QObject *parent)
    : QObject(parent)
{ }

HttpNetworkManager::~HttpNetworkManager()
{
    if (accessManager) {
        accessManager->deleteLater();
        accessManager = nullptr;
    }
}

QNetworkAccessManager *HttpNetworkManager::manager()
{
    if (!accessManager)
        accessManager = new QNetworkAccessManager(this);
    // A manager that once judged the network unreachable would refuse every later request.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (accessManager->networkAccessible() == QNetworkAccessManager::NotAccessible) {
        accessManager->clearAccessCache();
        accessManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
    }
    QT_WARNING_POP
    return accessManager;
}

QNetworkReply *HttpNetworkManager::get(const QNetworkRequest &request)
{
    return manager()->get(request);
}

QNetworkReply *HttpNetworkManager::post(const QNetworkRequest &request, const QByteArray &body)
{
    return manager()->post(request, body);
}
