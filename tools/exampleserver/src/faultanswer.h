#pragma once

#include "httprequest.h"
#include "httpresponse.h"
#include "responsestream.h"

#include <exampleserver/server.h>

namespace ExampleServer::Internal {

// What a fault answers in place of the API, shaped by the kind of address asked for.
class FaultAnswer
{
public:
    // The answer of Status, NotJson, EmptyBody, GarbageBody and WrongShape.
    static HttpResponse response(const Fault &fault, const QString &path);
    // The headers Hang sends: they promise a body.
    static QByteArray hangHead(const QString &path, bool keepAlive);

    // Whether the fault's body ends only with the connection: Endless, and bodies framed by Close.
    static bool closesConnection(const Fault &fault);
    // The answer of Endless and Sized.
    static ResponseStream stream(const Fault &fault, const HttpRequest &request);
};

} // namespace ExampleServer::Internal
