/*
 * Declares the one-shot gzip compressor; an empty result means failure.
 */
#pragma once

#include <QByteArray>

namespace ExampleServer::Internal {

class Gzip
{
public:
    static QByteArray compress(const QByteArray &data);
};

} // namespace ExampleServer::Internal
