#include "net/Download.h"

#include <QNetworkAccessManager>

namespace net {

struct Downloader::Job {};

Downloader::Downloader() : manager_(std::make_unique<QNetworkAccessManager>()) {}
Downloader::~Downloader() = default;
bool Downloader::Start(const std::string&, const std::string&, DownloadEvents) { return false; }
bool Downloader::Download(const std::string&, const std::string&, const std::function<void(int64_t, int64_t)>&,
                          std::string* error) {
    if (error) *error = "not available";
    return false;
}
bool Downloader::Fetch(const std::string&, std::string&, std::string* error) {
    if (error) *error = "not available";
    return false;
}
void Downloader::Abort() {}
bool Downloader::Busy() const { return false; }
void Downloader::PurgeCache() {}

}  // namespace net
