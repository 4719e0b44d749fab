#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace ExampleServer::Internal {

struct HttpRequest
{
    QByteArray method;
    QByteArray target;          // as received: path?query
    QString path;               // percent-decoded path
    QStringList segments;       // the path's segments, each decoded on its own ("a%2Fb" stays one segment)
    QList<QPair<QString, QString>> query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    bool keepAlive = true;

    QString queryValue(const QString &key, const QString &defaultValue = {}) const;
};

} // namespace ExampleServer::Internal
