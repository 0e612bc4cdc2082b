#include "datacenter.h"
#include "telemetrycapture.h"
#include "testsandbox.h"
#include "uninstallerappmanager.h"
#include "uninstallingpage.h"
#include "uninstalloverpage.h"
#include "uninstallpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class tst_Pages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void confirmationInitialState();
    void gameResourcesTakeUserData_data();
    void gameResourcesTakeUserData();
    void confirmStoresChoices_data();
    void confirmStoresChoices();
    void confirmEveryPress();
    void cancelOnlySignals();
    void confirmReportsTheChoices_data();
    void confirmReportsTheChoices();
    void cancelReportsNothing();

    void progressLine_data();
    void progressLine();
    void progressBeforeFirstValue();
    void finishedButtonSignalsOncePerPress();
    void pagesKeepTheirFixedSize();

private:
    QScopedPointer<TelemetryCapture> m_telemetry;
    static QCheckBox *box(QWidget *page, const char *name)
    {
        return page->findChild<QCheckBox *>(QLatin1String(name));
    }
};

void tst_Pages::cleanup()
{
    // Waits for a report still in flight; the next report makes a new reporter.
    UnInstallerAppManager::instance()->releaseWindows();
    m_telemetry.reset();
}

void tst_Pages::init()
{
    UnInstallerAppManager::instance()->releaseWindows();
    m_telemetry.reset(new TelemetryCapture);
    DataCenter *dc = DataCenter::instance();
    dc->ifDeleteGame = QStringLiteral("false");
    dc->ifDeleteUserData = QStringLiteral("true");
}

void tst_Pages::confirmationInitialState()
{
    UnInstallPage page;
    QCOMPARE(page.objectName(), QStringLiteral("UnInstallPage"));
    QCOMPARE(page.size(), QSize(600, 332));
    QCheckBox *game = box(&page, "removeGameRes");
    QCheckBox *user = box(&page, "removeUserData");
    QVERIFY(game && user);
    QVERIFY(!game->isChecked());
    QVERIFY(user->isChecked());
    QVERIFY(user->isEnabled());
    QVERIFY(!page.isRemoveGameResChecked());
    QVERIFY(page.isRemoveUserDataChecked());
    QCOMPARE(game->text(), QStringLiteral("checkbox_remove_game_res"));
    QCOMPARE(user->text(), QStringLiteral("checkbox_remove_user_data"));
    QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("btnOk"))->text(),
             QStringLiteral("button_confirm"));
    QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("btnCancel"))->text(),
             QStringLiteral("button_cancel"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("title"))->text(),
             QStringLiteral("label_uninstall_title"));
    QCOMPARE(page.findChild<QWidget *>(QStringLiteral("buttonWidget"))->geometry(),
             QRect(0, 230, 601, 100));
}

// Each step is a click on one box; the expected states follow every step.
void tst_Pages::gameResourcesTakeUserData_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("userChecked");
    QTest::addColumn<bool>("userEnabled");

    QTest::newRow("check game") << QStringList {"game"} << true << false;
    QTest::newRow("check and uncheck game") << QStringList {"game", "game"} << true << true;
    QTest::newRow("uncheck user, then check game") << QStringList {"user", "game"} << true << false;
    QTest::newRow("uncheck user only") << QStringList {"user"} << false << true;
    QTest::newRow("game on and off, then user off")
        << QStringList {"game", "game", "user"} << false << true;
}

void tst_Pages::gameResourcesTakeUserData()
{
    QFETCH(QStringList, clicks);
    QFETCH(bool, userChecked);
    QFETCH(bool, userEnabled);

    UnInstallPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (const QString &c : clicks) {
        QCheckBox *b = box(&page, c == QLatin1String("game") ? "removeGameRes" : "removeUserData");
        QVERIFY2(b->isEnabled(), qPrintable(c));
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, b->height() / 2));
    }
    QCOMPARE(box(&page, "removeUserData")->isChecked(), userChecked);
    QCOMPARE(box(&page, "removeUserData")->isEnabled(), userEnabled);
    QCOMPARE(page.isRemoveUserDataChecked(), userChecked);
}

void tst_Pages::confirmStoresChoices_data()
{
    QTest::addColumn<bool>("game");
    QTest::addColumn<bool>("user");
    QTest::addColumn<QString>("ifDeleteGame");
    QTest::addColumn<QString>("ifDeleteUserData");

    QTest::newRow("defaults") << false << true << "false"
                              << "true";
    QTest::newRow("game resources") << true << true << "true"
                                    << "true";
    QTest::newRow("nothing extra") << false << false << "false"
                                   << "false";
}

void tst_Pages::confirmStoresChoices()
{
    QFETCH(bool, game);
    QFETCH(bool, user);
    QFETCH(QString, ifDeleteGame);
    QFETCH(QString, ifDeleteUserData);

    UnInstallPage page;
    box(&page, "removeUserData")->setChecked(user);
    box(&page, "removeGameRes")->setChecked(game);
    QSignalSpy uninstall(&page, &UnInstallPage::uninstall);
    QSignalSpy cancel(&page, &UnInstallPage::cancel);

    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);

    QCOMPARE(uninstall.count(), 1);
    QCOMPARE(cancel.count(), 0);
    QCOMPARE(DataCenter::instance()->ifDeleteGame, ifDeleteGame);
    QCOMPARE(DataCenter::instance()->ifDeleteUserData, ifDeleteUserData);
}

void tst_Pages::confirmEveryPress()
{
    UnInstallPage page;
    QSignalSpy uninstall(&page, &UnInstallPage::uninstall);
    auto *ok = page.findChild<QPushButton *>(QStringLiteral("btnOk"));
    QTest::mouseClick(ok, Qt::LeftButton);
    box(&page, "removeUserData")->setChecked(false);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(uninstall.count(), 2);
    QCOMPARE(DataCenter::instance()->ifDeleteUserData, QStringLiteral("false"));
}

void tst_Pages::cancelOnlySignals()
{
    UnInstallPage page;
    box(&page, "removeGameRes")->setChecked(true);
    QSignalSpy uninstall(&page, &UnInstallPage::uninstall);
    QSignalSpy cancel(&page, &UnInstallPage::cancel);

    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);

    QCOMPARE(cancel.count(), 1);
    QCOMPARE(uninstall.count(), 0);
    QCOMPARE(DataCenter::instance()->ifDeleteGame, QStringLiteral("false"));
    QCOMPARE(DataCenter::instance()->ifDeleteUserData, QStringLiteral("true"));
}

void tst_Pages::progressLine_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("line");

    QTest::newRow("0") << 0 << "label_uninstalling 0%";
    QTest::newRow("5") << 5 << "label_uninstalling 5%";
    QTest::newRow("20") << 20 << "label_uninstalling 20%";
    QTest::newRow("100") << 100 << "label_uninstalling 100%";
}

void tst_Pages::progressLine()
{
    QFETCH(int, value);
    QFETCH(QString, line);

    UnInstallingPage page;
    page.setProgress(value);
    auto *bar = page.findChild<QProgressBar *>(QStringLiteral("progressBar"));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("labelTip"))->text(), line);
    QCOMPARE(bar->value(), value);
    QVERIFY(!bar->isTextVisible());
}

void tst_Pages::progressBeforeFirstValue()
{
    UnInstallingPage page;
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("labelTip"))->text(),
             QStringLiteral("label_uninstalling"));
    QCOMPARE(page.findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(), 0);
}

void tst_Pages::finishedButtonSignalsOncePerPress()
{
    UnInstallOverPage page;
    QSignalSpy finished(&page, &UnInstallOverPage::finished);
    auto *ok = page.findChild<QPushButton *>(QStringLiteral("btnOk"));
    QVERIFY(ok);
    QCOMPARE(ok->metaObject()->className(), "ItalicPushButton");
    QCOMPARE(ok->text(), QStringLiteral("button_uninstall_finished"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(finished.count(), 2);
}

void tst_Pages::pagesKeepTheirFixedSize()
{
    UnInstallingPage progress;
    UnInstallOverPage over;
    for (QWidget *page : {static_cast<QWidget *>(&progress), static_cast<QWidget *>(&over)}) {
        page->resize(600, 332);
        QCOMPARE(page->size(), QSize(800, 480));
    }
    // The translucent picture lies over the page picture, beneath the content.
    QWidget *frmBg = over.findChild<QWidget *>(QStringLiteral("frmBg"));
    QWidget *layer = qobject_cast<QWidget *>(frmBg->children().constFirst());
    QVERIFY(layer && layer->styleSheet().contains(QLatin1String(":/bg/background.png")));
    QCOMPARE(layer->size(), QSize(800, 480));
    QCOMPARE(frmBg->children().constLast()->objectName(), QStringLiteral("frmButton"));
}

void tst_Pages::confirmReportsTheChoices_data()
{
    QTest::addColumn<bool>("game");
    QTest::addColumn<QString>("ifDeleteGame");
    QTest::addColumn<QString>("ifDeleteUserData");

    QTest::newRow("defaults") << false << "false"
                              << "true";
    QTest::newRow("game resources") << true << "true"
                                    << "true";
}

void tst_Pages::confirmReportsTheChoices()
{
    QFETCH(bool, game);
    QFETCH(QString, ifDeleteGame);
    QFETCH(QString, ifDeleteUserData);

    UnInstallPage page;
    box(&page, "removeGameRes")->setChecked(game);
    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);

    QTRY_COMPARE(m_telemetry->events().size(), 1);
    const TelemetryCapture::Event event = m_telemetry->events().first();
    QCOMPARE(event.action, QStringLiteral("qrv_uninstall_click"));
    const QMap<QString, QString> expected {{"page", "before"},
                                           {"button", "uninstall"},
                                           {"if_delete_game", ifDeleteGame},
                                           {"if_delete_user_data", ifDeleteUserData},
                                           {"retry_times", "0"}};
    QCOMPARE(event.params, expected);
}

void tst_Pages::cancelReportsNothing()
{
    UnInstallPage page;
    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
    // A later confirmation's report is the first and only one.
    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("btnOk")), Qt::LeftButton);
    QTRY_COMPARE(m_telemetry->events().size(), 1);
    QCOMPARE(m_telemetry->events().first().params.value(QStringLiteral("button")),
             QStringLiteral("uninstall"));
}

QRV_TEST_MAIN(tst_Pages)
#include "tst_pages.moc"
