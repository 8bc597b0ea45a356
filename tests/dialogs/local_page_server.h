/*
 * Answers simple GET requests from a folder so that a browser under test has real pages to load.
 * The constructor starts listening, accept() wires up each new connection, and the reply goes out
 * once the header of a request is complete, after which the connection is closed. It all hangs on
 * signals, so nothing is answered unless the thread's event loop turns.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <map>

// Serves the files of a folder over HTTP on 127.0.0.1, answered in the thread that waits for the
// browser: the web address dialog loads web addresses only, so a test's own pages come from here.
class LocalPageServer {
  public:
    explicit LocalPageServer(const QString& folder) : folder_(folder) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied.
            while (QTcpSocket* socket = server_.nextPendingConnection())
                accept(socket);
        });
        // Port 0 lets the system choose a free port, which url() reads back.
        server_.listen(QHostAddress::LocalHost, 0);
    }
    LocalPageServer(const LocalPageServer&) = delete;
    LocalPageServer& operator=(const LocalPageServer&) = delete;

    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& name) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(name));
    }

  private:
    void accept(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::destroyed, &server_,
                         [this, socket] { requests_.erase(socket); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& request = requests_[socket];
            request += socket->readAll();
            // A request may arrive in pieces; nothing is sent before the blank line that ends the
            // header.
            if (!request.contains("\r\n\r\n")) return;
            // "GET /name?query HTTP/1.1"
            const QByteArray target = request.left(request.indexOf("\r\n")).split(' ').value(1);
            // "/a%20b.html?x=1" becomes "a b.html". A malformed line yields an empty name through
            // value() and ends as a 404.
            const QString name = QUrl::fromPercentEncoding(target.split('?').value(0).mid(1));
            QFile file(QDir(folder_).filePath(name));
            const bool found = !name.isEmpty() && !name.contains(QLatin1String("..")) &&
                               file.open(QIODevice::ReadOnly);
            const QByteArray body = found ? file.readAll() : QByteArray("nicht gefunden");
            socket->write(QByteArray(found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                          "Content-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Qt still sends the bytes waiting to be written before it closes.
            socket->disconnectFromHost();
        });
    }

    QString folder_;
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> requests_;
};
