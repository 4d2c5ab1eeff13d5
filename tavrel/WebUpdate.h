#pragma once
// The web version check of the main form and the verified installer download.
// The main form implements WebUpdateView and owns one WebUpdate; FormActivate and the about box's
// "Check for updates" call ActualizaSoftware.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/Download.h"
#include "net/Settings.h"
#include "tavrel/ProgressView.h"

namespace tavrel {

// What the check touches on the main form.
class WebUpdateView : public ProgressView {
public:
    // SetInfoText/RepaintInfo: InfoLabel; SetGaugeMax/SetGaugeProgress: ProgressBarGauge.
    virtual void SetSpeedText(const std::string& text) = 0;        // SpeedDLLabel
    virtual void SetDownloadControlsVisible(bool visible) = 0;     // ProgressBarGauge, InfoLabel, SpeedDLLabel
    virtual void CloseAppImageClick() = 0;                         // ends the program
};

class WebUpdate {
public:
    static constexpr const char* VersionInfoFile = "ZorcabupdateVersion.txt";

    // tempFolder ends with a separator (GetTempFolder). Each download goes into a new folder of the
    // check's own inside it, under the file's own name.
    WebUpdate(WebUpdateView& view, std::string tempFolder);

    // OwnVersion: major, minor, release, build.
    void ActualizaSoftware(const std::array<int32_t, 4>& OwnVersion);
    // The rest of the check once the version file has arrived: its text asks, fetches and verifies.
    void OfferNewerVersion(std::string_view versionText, const std::array<int32_t, 4>& OwnVersion,
                           const net::UpdateSettings& settings);
    void PurgeUrlCache();
    // True on failure; an end signal stops it (ui::QuitForSignal) and nothing of it stays.
    bool DownloadFile(const std::string& url, const std::string& fileName);
    void DownloadProgress(int64_t progress, int64_t progressMax);

    std::chrono::steady_clock::time_point DownloadStartTime;

    // The clock the speed is measured with (tests set it).
    std::function<std::chrono::steady_clock::time_point()> Clock = [] { return std::chrono::steady_clock::now(); };

    // A plain file name: no folder part, no drive, no "..", not empty.
    static bool IsPlainFileName(const std::string& name);
    static constexpr const char* NewerVersionQuestion =
        "There is a newer version of the software, you want to download it and update it?";
    static constexpr const char* NotVerifiedText =
        "The update could not be verified, so it was not installed. Please try again later.";

private:
    WebUpdateView& view_;
    std::string temp_;
    net::Downloader net_;
    bool running_ = false;
};

}  // namespace tavrel
