#pragma once

#include "baseappmanager.h"

class MainWindow;
class Reporter;

// The uninstaller's controller: loads the resources, reads config.ini into the data centre,
// shows the main window, owns it and the reporter, and ends the program through its exit slots.
class UnInstallerAppManager : public BaseAppManager
{
    Q_OBJECT

public:
    static UnInstallerAppManager *instance();

    explicit UnInstallerAppManager(QObject *parent = nullptr);
    ~UnInstallerAppManager() override;

    // The one telemetry client, made at the first report.
    Reporter *reporter();

    bool init() override;
    bool start();
    bool loadResources() override;
    void loadTranslator();
    void readLauncherConfig();
    void showMainWindow() override;
    void releaseWindows() override;

public Q_SLOTS:
    void onSingleReceivedAppMessage(QString msg) override;
    void onExitApp();
    void onExitDelete();

private:
    MainWindow *m_mainWindow;
    Reporter *m_reporter;
};
