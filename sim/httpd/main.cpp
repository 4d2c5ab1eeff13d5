// A small HTTP/1.1 server for the update tests: serves the files of one folder on 127.0.0.1.
//   httpd-sim --root DIR [--port N] [--status CODE] [--chunk BYTES] [--chunk-delay MS] [--silent 1]
// Prints "PORT <n>" once it listens. --status answers every request with that status and no file;
// --chunk sends bodies in pieces with a pause between them, so that progress shows steps;
// --silent 1 accepts connections and never answers.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

// status 0 serves files, chunk 0 sends each body in one write, chunkDelay is in milliseconds.
struct Options {
    QString root;
    quint16 port = 0;
    int status = 0;
    int chunk = 0;
    int chunkDelay = 10;
    bool silent = false;
};

// Codes not listed get a generic phrase, which clients ignore beside the number.
QByteArray Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The QPointer ends the chain if the socket was deleted between timer shots; the shared body lives
// as long as the last pending shot. A 10-byte body with chunk 4 goes out as 4, 4 and 2 bytes, then
// the socket disconnects; an empty body disconnects at once.
void SendBody(QPointer<QTcpSocket> socket, std::shared_ptr<QByteArray> body, qsizetype offset, const Options& o) {
    if (!socket) return;
    const qsizetype n = o.chunk > 0 ? std::min<qsizetype>(o.chunk, body->size() - offset) : body->size() - offset;
    if (n > 0) socket->write(body->constData() + offset, n);
    offset += n;
    if (offset >= body->size()) {
        socket->disconnectFromHost();
        return;
    }
    // The socket is the timer's context, so deleting it cancels the next shot; the options are
    // copied into the lambda.
    QTimer::singleShot(o.chunkDelay, socket, [socket, body, offset, o] { SendBody(socket, body, offset, o); });
}

void Answer(QTcpSocket* socket, int status, const QByteArray& body, const Options& o) {
    // Connection: close together with the disconnect after the body means each connection answers
    // one request.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + Reason(status) + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    socket->write(head);
    SendBody(socket, std::make_shared<QByteArray>(body), 0, o);
}

void Serve(QTcpSocket* socket, const Options& o) {
    // The per-socket buffer made in main; data is appended until the blank line that ends the
    // headers arrives.
    QByteArray& pending = *socket->property("buf").value<QByteArray*>();
    pending += socket->readAll();
    const qsizetype end = pending.indexOf("\r\n\r\n");
    // In silent mode the data is still collected, but nothing is ever answered.
    if (o.silent) return;
    if (end < 0) {
        // A header block over 64 KiB without its blank line drops the connection.
        if (pending.size() > 65536) socket->abort();
        return;
    }
    const QList<QByteArray> first = pending.left(pending.indexOf("\r\n")).split(' ');
    // Further data from the client can no longer trigger a second answer.
    socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    // The request line must have exactly three space-separated parts.
    if (first.size() != 3) return Answer(socket, 400, {}, o);
    if (first[0] != "GET") return Answer(socket, 405, {}, o);
    if (o.status) return Answer(socket, o.status, {}, o);
    const qsizetype query = first[1].indexOf('?');
    // The query is dropped before percent-decoding, so an encoded ".." is decoded first and then
    // caught by the check below.
    const QString path = QUrl::fromPercentEncoding(query < 0 ? first[1] : first[1].left(query));
    if (!path.startsWith('/') || path.contains("..") || path.contains('\\')) return Answer(socket, 404, {}, o);
    QFile file(QDir(o.root).filePath(path.mid(1)));
    // Directories and missing files give 404; the whole file is read into memory before sending.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return Answer(socket, 404, {}, o);
    Answer(socket, 200, file.readAll(), o);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options o;
    const QStringList args = app.arguments();
    // Arguments are taken in pairs; a trailing lone argument and unknown keys are ignored, and a
    // bad port number becomes 0, which lets the system pick one.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args[i];
        const QString& v = args[i + 1];
        if (k == "--root") o.root = v;
        else if (k == "--port") o.port = static_cast<quint16>(v.toUInt());
        else if (k == "--status") o.status = v.toInt();
        else if (k == "--chunk") o.chunk = v.toInt();
        else if (k == "--chunk-delay") o.chunkDelay = v.toInt();
        else if (k == "--silent") o.silent = v == "1";
    }
    // --root may be left out only when --status answers every request.
    if (o.root.isEmpty() && !o.status) {
        std::fprintf(stderr, "usage: httpd-sim --root DIR [--port N] [--status CODE] [--chunk BYTES]\n");
        return 2;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, o.port)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // Freed by the disconnected handler; the property carries only the pointer to Serve.
            auto* buf = new QByteArray;
            socket->setProperty("buf", QVariant::fromValue(buf));
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buf] {
                delete buf;
                socket->deleteLater();
            });
            // o is captured by reference; it lives in main until exec returns.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &o] { Serve(socket, o); });
        }
    });
    // Flushed at once, so a test reading this process's output learns the port chosen for port 0.
    std::printf("PORT %u\n", server.serverPort());
    std::fflush(stdout);
    return app.exec();
}
