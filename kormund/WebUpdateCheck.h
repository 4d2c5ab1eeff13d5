#pragma once
// The web update check of the link-choice window: the handlers of its two HTTP clients. Nothing in
// the program issues the version request; TConnectForm owns one WebUpdateCheck and wires its slots
// VerHTTPSuccess, NMHTTP1Connect, NMHTTP1PacketRecvd and NMHTTP1Success to these routines.
#include <cstdint>
#include <memory>
#include <string>

#include "net/Download.h"

namespace kormund {

class TActualizacionesForm;

// What the handlers need of the link-choice window.
class WebUpdateHost {
public:
    virtual ~WebUpdateHost() = default;
    virtual std::string TempFolderPath() const = 0;  // with a trailing separator
    virtual void CloseConnectForm() = 0;             // closing it ends the program
};

class WebUpdateCheck {
public:
    static constexpr const char* LocalFileName = "Kormund.exe";
    static constexpr int VersionTextLength = 12;

    // progressWindow: the update progress window (created here when null).
    explicit WebUpdateCheck(WebUpdateHost& host, TActualizacionesForm* progressWindow = nullptr);
    ~WebUpdateCheck();

    // VerHTTP: fetches the version text from the VersionUrl setting and runs VerHTTPSuccess on it.
    // Nothing in the program calls it.
    void RequestVersionText();

    // The four handlers. VerHTTPSuccess takes the body of the version request.
    void VerHTTPSuccess(const std::string& body);
    void NMHTTP1Connect();
    void NMHTTP1PacketRecvd(int64_t received, int64_t total);
    void NMHTTP1Success();

    // The version text's four numbers, when it holds four decimal numbers separated by dots.
    static bool ParseVersionText(const std::string& text, int32_t (&parts)[4]);
    static bool IsNewer(const int32_t (&parts)[4]);

    TActualizacionesForm* ProgressWindow() const { return progress_; }
    bool Downloading() const { return NMHTTP1.Busy(); }

    static constexpr int32_t OwnVersion[4] = {1, 9, 0, 0};

private:
    WebUpdateHost& host_;
    TActualizacionesForm* progress_ = nullptr;
    std::unique_ptr<TActualizacionesForm> ownedProgress_;
    net::Downloader VerHTTP;
    net::Downloader NMHTTP1;
    std::string outputFile_;
};

}  // namespace kormund
