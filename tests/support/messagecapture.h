#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

// Records every Qt message of this process while it lives, instead of printing it, so that a
// test can check what was logged and also that nothing was. Not nestable; GUI-thread tests only.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();

    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QList<QPair<QtMsgType, QString>> messages() const { return m_messages; }
    QStringList texts() const;
    bool contains(QtMsgType type, const QString &text) const;
    void clear() { m_messages.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QList<QPair<QtMsgType, QString>> m_messages;
    QtMessageHandler m_previous;
};
