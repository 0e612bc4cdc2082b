#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private world for one test process: its own registry hives, home, desktop, Start menu,
// application data and temporary directory, all inside one temporary directory, and the
// environment pointing there. Nothing a test does reaches the developer's own files.
class TestSandbox
{
public:
    TestSandbox();

    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QString registryDir() const { return path(QStringLiteral("registry")); }
    QString homeDir() const { return path(QStringLiteral("home")); }
    QString appDataDir() const { return path(QStringLiteral("appdata")); }

    // The sandbox's environment, for child processes.
    QProcessEnvironment environment() const { return QProcessEnvironment::systemEnvironment(); }

    static TestSandbox &current();

private:
    QTemporaryDir m_dir;
};

// Like QTEST_MAIN, but the test runs inside a TestSandbox made before the application object.
#define QRV_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestSandbox::current(); \
        QApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
