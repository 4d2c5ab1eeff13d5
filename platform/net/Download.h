#pragma once
// URL download to a file with progress, on the user-interface thread. Nothing is cached between
// downloads; the file appears only when the whole body has arrived.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>

class QNetworkAccessManager;
class QNetworkReply;

namespace net {

struct DownloadEvents {
    std::function<void()> connected;                                   // first answer from the server
    std::function<void(int64_t done, int64_t total)> progress;        // total is -1 when unknown
    std::function<void(bool ok, const std::string& error)> finished;  // once, at the end
};

class Downloader {
public:
    Downloader();
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    // Starts fetching url into fileName and returns at once; the events arrive from the event loop.
    // A running download is aborted first. False (and no events) when the url is not http(s).
    bool Start(const std::string& url, const std::string& fileName, DownloadEvents events);

    // Fetches url into fileName, handling window events while it waits. True on success; on failure
    // fileName is not written and error tells why.
    bool Download(const std::string& url, const std::string& fileName,
                  const std::function<void(int64_t, int64_t)>& progress, std::string* error = nullptr);

    // Fetches url into memory (for short texts). True on success.
    bool Fetch(const std::string& url, std::string& body, std::string* error = nullptr);

    // Aborts a running download; its finished event reports the failure.
    void Abort();
    bool Busy() const;

    // Forgets every connection and credential of this layer (nothing else is cached).
    void PurgeCache();

    // Longest silence of the server before a download fails.
    void SetTransferTimeout(int ms) { timeoutMs_ = ms; }
    // Largest body accepted; a longer one fails the download.
    void SetMaxBytes(int64_t bytes) { maxBytes_ = bytes; }

private:
    struct Job;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::unique_ptr<Job> job_;
    int timeoutMs_ = 30000;
    int64_t maxBytes_ = 1LL << 30;
    QByteArray lastBody_;
};

}  // namespace net
