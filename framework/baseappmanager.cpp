#include "baseappmanager.h"

#include "qtsingleapplication.h"

#include <QApplication>
#include <QDir>

namespace {
const int raiseMessageTimeoutMs = 5000;
}

BaseAppManager::BaseAppManager(QObject *parent)
    : QObject(parent)
    , m_application(nullptr)
{ }

QApplication *BaseAppManager::createApplication(int &argc, char **argv, const QString &id)
{
    if (m_application)
        return m_application;

    QApplication *application = nullptr;
    if (!id.isEmpty()) {
        auto *single = new QtSingleApplication(id, argc, argv);
        if (single->isRunning()) {
            single->sendMessage(QStringLiteral("raise_window_noop"), raiseMessageTimeoutMs);
            delete single;
            return nullptr;
        }
        connect(single, &QtSingleApplication::messageReceived, this,
                &BaseAppManager::onSingleReceivedAppMessage);
        application = single;
    } else {
        application = new QApplication(argc, argv);
    }

    m_application = application;
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    return m_application;
}

bool BaseAppManager::init()
{
    return true;
}

void BaseAppManager::onSingleReceivedAppMessage(QString msg)
{
    Q_UNUSED(msg)
}
