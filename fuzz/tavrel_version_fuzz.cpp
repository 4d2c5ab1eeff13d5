// Tavrel's version file: the web check's reading of it (OfferNewerVersion) on the fuzzer's bytes as
// the file that arrived. The update folder is no web address, so an installer the text names is never
// fetched: its download fails at once, as a missing one does. (tests/web replays these seeds through a
// real loopback exchange.)
#include <cstdint>
#include <memory>
#include <string_view>

#include "FuzzSupport.h"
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

View view;
std::unique_ptr<tavrel::WebUpdate> web;
net::UpdateSettings settings;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::EnsureApplication();
    settings.UpdateBaseUrl = "fuzz:/";
    settings.Publisher = "Zorcab Acoustics";
    settings.TrustStore = "/etc/ssl/certs/ca-certificates.crt";
    web = std::make_unique<tavrel::WebUpdate>(view, fuzz::Folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& dialogs = fuzz::Dialogs();
    view.closes = 0;
    web->OfferNewerVersion(std::string_view(reinterpret_cast<const char*>(data), size), {5, 3, 1, 0}, settings);
    if (view.closes != 0) __builtin_trap();  // nothing was fetched, so nothing may be started
    if (dialogs.calls.size() > 2) __builtin_trap();  // the question and one message at most
    return 0;
}
