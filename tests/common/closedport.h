#pragma once

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

// A loopback address where nothing answers: a port that is bound and never listened on, so that
// a connection is refused at once and no server of a suite running meanwhile can take the port.
class ClosedPort
{
public:
    ClosedPort() { m_socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress); }

    bool isValid() const { return m_socket.localPort() != 0; }

    QUrl url(const QString &path) const
    {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_socket.localPort());
        url.setPath(path);
        return url;
    }

private:
    QTcpSocket m_socket;
};
