#pragma once

#include <QApplication>

class QtLocalPeer;

// An application object that claims an id for its process. A process started while another
// holds the same id learns that through isRunning() and can hand it a text with sendMessage();
// the owner receives each text once through messageReceived, on its GUI thread.
class QtSingleApplication : public QApplication
{
    Q_OBJECT

public:
    QtSingleApplication(const QString &id, int &argc, char **argv);
    ~QtSingleApplication() override;

    bool isRunning();

public Q_SLOTS:
    bool sendMessage(const QString &message, int timeout = 5000);

Q_SIGNALS:
    void messageReceived(const QString &message);

private:
    QtLocalPeer *m_peer;
};
