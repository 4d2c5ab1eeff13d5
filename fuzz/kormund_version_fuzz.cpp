// Kormund's version text: the web check's VerHTTPSuccess on the fuzzer's bytes as the body of the
// version request. The settings are a private empty file, so no download address is set and nothing
// is fetched when the text names a newer version.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "kormund/WebUpdateCheck.h"

namespace {
struct Host : kormund::WebUpdateHost {
    std::string TempFolderPath() const override { return fuzz::Folder(); }
    void CloseConnectForm() override {}
};
Host host;
std::unique_ptr<kormund::WebUpdateCheck> check;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", (fuzz::Folder() + "config").c_str(), 1);
    fuzz::EnsureApplication();
    check = std::make_unique<kormund::WebUpdateCheck>(host);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& dialogs = fuzz::Dialogs();
    const std::string body(reinterpret_cast<const char*>(data), size);
    check->VerHTTPSuccess(body);
    if (check->Downloading()) __builtin_trap();  // no address: nothing may be fetched
    int32_t parts[4] = {};
    // Only a text of four numbers above our own asks the user.
    if (!dialogs.calls.empty()) {
        std::string text = body;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        if (!kormund::WebUpdateCheck::ParseVersionText(text, parts) || !kormund::WebUpdateCheck::IsNewer(parts))
            __builtin_trap();
    }
    return 0;
}
