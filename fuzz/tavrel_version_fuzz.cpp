// FUZZ_NETNS: opens a loopback server, so it runs in a private network namespace.
// Tavrel's version file: the web check (ActualizaSoftware) against a small HTTP server on 127.0.0.1
// that serves the fuzzer's bytes as the version file and a few fixed bytes for any other name (the
// installer and its signature, which never verifies). The settings are a private file.
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "net/Settings.h"
#include "tavrel/WebUpdate.h"

namespace {

struct View : tavrel::WebUpdateView {
    void SetInfoText(const std::string&) override {}
    void SetGaugeMax(int) override {}
    void SetGaugeProgress(int) override {}
    void RepaintInfo() override {}
    void SetSpeedText(const std::string&) override {}
    void SetDownloadControlsVisible(bool) override {}
    void CloseAppImageClick() override { ++closes; }
    int closes = 0;
};

QByteArray versionBody;
std::unique_ptr<QTcpServer> server;
View view;
std::unique_ptr<tavrel::WebUpdate> web;

void Serve(QTcpSocket* s) {
    QByteArray request;
    QObject::connect(s, &QTcpSocket::readyRead, s, [s, request]() mutable {
        request += s->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray line = request.left(request.indexOf("\r\n"));
        const bool version = line.contains(tavrel::WebUpdate::VersionInfoFile);
        const QByteArray body = version ? versionBody : QByteArray("installer");
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
        request.clear();
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", (fuzz::Folder() + "config").c_str(), 1);
    fuzz::EnsureApplication();
    server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0)) __builtin_trap();
    QObject::connect(server.get(), &QTcpServer::newConnection, [] {
        while (QTcpSocket* s = server->nextPendingConnection()) Serve(s);
    });
    net::UpdateSettings settings;
    settings.UpdateBaseUrl = "http://127.0.0.1:" + std::to_string(server->serverPort()) + "/";
    settings.Publisher = "Zorcab Acoustics";
    settings.TrustStore = "/etc/ssl/certs/ca-certificates.crt";
    net::SaveUpdateSettings("Tavrel", settings);
    web = std::make_unique<tavrel::WebUpdate>(view, fuzz::Folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Dialogs();
    versionBody = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    view.closes = 0;
    web->ActualizaSoftware({5, 3, 1, 0});
    if (view.closes != 0) __builtin_trap();  // nothing here verifies, so nothing may be started
    return 0;
}
