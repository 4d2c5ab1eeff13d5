#pragma once
// Starts the test HTTP server (sim/httpd) as a real process on 127.0.0.1 and stops it.
#include <QProcess>
#include <QStringList>
#include <string>

#include "support/Eventually.h"

class HttpServer {
public:
    // root: the folder served; extra: more options ("--status", "404", ...).
    HttpServer(const std::string& root, QStringList extra = {}) {
        QStringList args{"--root", QString::fromStdString(root)};
        args += extra;
        proc_.start(HTTPD_SIM, args);
        if (!proc_.waitForStarted(int(testsupport::GenerousBound.count()))) return;
        while (proc_.state() == QProcess::Running && !proc_.canReadLine()) proc_.waitForReadyRead(1000);
        const QByteArray line = proc_.readLine().trimmed();
        if (line.startsWith("PORT ")) port_ = line.mid(5).toInt();
    }
    ~HttpServer() { Stop(); }
    void Stop() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.kill();
            proc_.waitForFinished(int(testsupport::GenerousBound.count()));
        }
    }
    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    QProcess proc_;
    int port_ = 0;
};
