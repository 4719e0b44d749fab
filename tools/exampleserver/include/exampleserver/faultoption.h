#pragma once

#include <exampleserver/server.h>

#include <utils/expected.h>

#include <QString>
#include <QStringList>

namespace ExampleServer {

// A fault as example-server's --fault option gives it: KIND:PATH_REGEX[:key=value,...], for example
// "trickle:/repository/archive:chunk-bytes=1,delay-ms=2000". The options begin at the first ":key=" and
// each value runs up to the next ",key=", so path patterns and values may hold ":" and ",".
class FaultOption
{
public:
    static Utils::expected_str<Fault> parse(const QString &text);

    static QStringList kindNames();
    // The syntax, every kind with what it does and an example, and every key.
    static QString help();
};

} // namespace ExampleServer
