#include "tavrel/WebUpdate.h"

#include <utility>

namespace tavrel {

NumberFormat NumberFormat::FromUserLocale() { return {}; }

std::string FormatFloat(const std::string&, double, const NumberFormat&) { return {}; }

WebUpdate::WebUpdate(WebUpdateView& view, std::string tempFolder) : view_(view), temp_(std::move(tempFolder)) {}

void WebUpdate::ActualizaSoftware(const std::array<int32_t, 4>&) {}
void WebUpdate::PurgeUrlCache() { net_.PurgeCache(); }
bool WebUpdate::DownloadFile(const std::string&, const std::string&) { return true; }
void WebUpdate::DownloadProgress(int64_t, int64_t) {}

}  // namespace tavrel
