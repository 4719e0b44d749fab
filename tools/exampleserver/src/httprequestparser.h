#pragma once

#include "httprequest.h"

namespace ExampleServer::Internal {

// Splits a byte stream into HTTP/1.x requests; request bodies are read and dropped.
class HttpRequestParser
{
public:
    enum Result { NeedMore, Complete, Malformed };

    void append(const QByteArray &data);
    Result next(HttpRequest &request);

private:
    Result parseHead(const QByteArray &head, HttpRequest &request);

    QByteArray m_buffer;
    qint64 m_bodyToSkip = 0;
};

} // namespace ExampleServer::Internal
