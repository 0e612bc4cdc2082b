#include "messagecapture.h"

#include <QStringList>

namespace {
MessageCapture *current = nullptr;
}

MessageCapture::MessageCapture()
{
    current = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

QStringList MessageCapture::texts() const
{
    QStringList result;
    for (const auto &message : m_messages)
        result << message.second;
    return result;
}

bool MessageCapture::contains(QtMsgType type, const QString &text) const
{
    return m_messages.contains(qMakePair(type, text));
}

void MessageCapture::handler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (current)
        current->m_messages.append(qMakePair(type, text));
}
