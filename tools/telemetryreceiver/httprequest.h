#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// One HTTP/1.1 request as it came off the wire: request line, headers in their order, body.
class HttpRequest
{
public:
    // Parses the first request in `buffer`. Returns the number of bytes it took, 0 while the
    // request is incomplete, -1 for a malformed request.
    static int parse(const QByteArray &buffer, HttpRequest *request);

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    QByteArray path() const; // the target without its query
    QByteArray query() const; // the target's query, without "?"

    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};
