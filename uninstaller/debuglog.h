#pragma once

#include <QString>
#include <QtGlobal>

class QTextStream;

// With "--debug", every log message from then on is appended as one line to this stream.
extern QTextStream *debugLogStream;

// Writes the message text and a line feed, flushed, under one process-wide lock; does nothing
// while debugLogStream is null or its file is not open for writing.
void debugMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg);

// Opens `fileName`, one entry of the working directory held open, for appending, makes it the log stream
// and installs the handler. A file that cannot be opened leaves every write failing quietly; so
// does a link, a file with other hard links or anything but a regular file, which is never
// written and is named once on standard error.
void startDebugLog(const QString &fileName);
