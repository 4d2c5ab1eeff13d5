#include "kormund/WebUpdateCheck.h"

#include "kormund/Actualizaciones.h"

namespace kormund {

WebUpdateCheck::WebUpdateCheck(WebUpdateHost& host, TActualizacionesForm* progressWindow)
    : host_(host), progress_(progressWindow) {
    if (!progress_) {
        ownedProgress_ = std::make_unique<TActualizacionesForm>();
        progress_ = ownedProgress_.get();
    }
}
WebUpdateCheck::~WebUpdateCheck() = default;
void WebUpdateCheck::RequestVersionText() {}
void WebUpdateCheck::VerHTTPSuccess(const std::string&) {}
void WebUpdateCheck::NMHTTP1Connect() {}
void WebUpdateCheck::NMHTTP1PacketRecvd(int64_t, int64_t) {}
void WebUpdateCheck::NMHTTP1Success() {}
bool WebUpdateCheck::ParseVersionText(const std::string&, int32_t (&)[4]) { return false; }
bool WebUpdateCheck::IsNewer(const int32_t (&)[4]) { return false; }

}  // namespace kormund
