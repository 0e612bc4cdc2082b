#include "logcapture.h"

#include <QMutexLocker>

namespace {
LogCapture *active = nullptr;
QtMessageHandler previousOfActive = nullptr;
} // namespace

LogCapture::LogCapture()
{
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
    previousOfActive = m_previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    active = nullptr;
    previousOfActive = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (LogCapture *capture = active) {
        QMutexLocker lock(&capture->m_mutex);
        capture->m_messages.append(message);
    }
    if (previousOfActive)
        previousOfActive(type, context, message);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

int LogCapture::count(const QString &prefix) const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const QString &message : m_messages)
        n += message.startsWith(prefix);
    return n;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
}
