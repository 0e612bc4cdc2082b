#pragma once

#include <QObject>
#include <QString>

class QApplication;

// Base of an application's controller: makes the process's application object (claiming a
// single-instance id when one is given) and declares the operations the entry point drives.
class BaseAppManager : public QObject
{
    Q_OBJECT

public:
    explicit BaseAppManager(QObject *parent = nullptr);

    // Returns the application object, or null when another process already holds `id` (that
    // process has then been sent "raise_window_noop"). Made once; later calls return it.
    QApplication *createApplication(int &argc, char **argv, const QString &id);

public Q_SLOTS:
    // The virtual operations keep this order, the message slot first.
    virtual void onSingleReceivedAppMessage(QString msg);

public:
    virtual bool loadResources() = 0;
    virtual void releaseWindows() = 0;
    virtual bool init();
    virtual void showMainWindow() = 0;

protected:
    // Lives until the process ends; never deleted here.
    QApplication *m_application;
};
