#include "httprequest.h"

namespace {
const int maxHeaderBytes = 64 * 1024;
const qint64 maxBodyBytes = 64 * 1024 * 1024;
} // namespace

int HttpRequest::parse(const QByteArray &buffer, HttpRequest *request)
{
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return buffer.size() > maxHeaderBytes ? -1 : 0;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1."))
        return -1;

    HttpRequest parsed;
    parsed.method = requestLine.at(0);
    parsed.target = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return -1;
        parsed.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    if (!parsed.header("Transfer-Encoding").isEmpty())
        return -1; // the program's requests always carry a length
    qint64 length = 0;
    const QByteArray lengthText = parsed.header("Content-Length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        if (!ok || length < 0 || length > maxBodyBytes)
            return -1;
    }
    const qint64 total = headerEnd + 4 + length;
    if (buffer.size() < total)
        return 0;
    parsed.body = buffer.mid(headerEnd + 4, static_cast<int>(length));
    *request = parsed;
    return static_cast<int>(total);
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return QByteArray();
}

QByteArray HttpRequest::path() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray HttpRequest::query() const
{
    const int mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}
