#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Owns one network access manager, made at the first request, and issues requests through it.
class HttpNetworkManager : public QObject
{
    Q_OBJECT

public:
    explicit HttpNetworkManager(QObject *parent = nullptr);
    ~HttpNetworkManager() override;

    QNetworkReply *get(const QNetworkRequest &request);
    QNetworkReply *post(const QNetworkRequest &request, const QByteArray &body);

private:
    QNetworkAccessManager *manager();

    QNetworkAccessManager *accessManager = nullptr;
};
