#include "logcapture.h"

#include <QMutexLocker>

#include <atomic>

namespace {
std::atomic<LogCapture *> activeCapture {nullptr};
}

LogCapture::LogCapture()
{
    Q_ASSERT(!activeCapture.load());
    activeCapture = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    activeCapture = nullptr;
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}

void LogCapture::handler(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    LogCapture *capture = activeCapture.load();
    if (!capture)
        return;
    QMutexLocker lock(&capture->m_mutex);
    capture->m_messages.append(msg);
}
