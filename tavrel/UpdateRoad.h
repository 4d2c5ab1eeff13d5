#pragma once
// Tavrel's update road, the work of the update button: the firmware rewrite when it is due, the
// wait for the board's restart, the version read back, the presets and the closing commands, each a
// step of its own. It runs over the USB link, the flashing run, the log and a view of the window;
// the window's handler only hands it the choices made there.
#include <array>
#include <cstdint>
#include <string>

#include "tavrel/ProgressView.h"

namespace tavrel {

class D2XXUnit;
class FlashUnit;
class PayloadUnit;
class PresetLibraryUnit;
class UpdateLog;

// Items of the model list whose cabinets take the "zover24.fw" firmware.
constexpr std::array<int, 2> ZoverModelItems{40, 41};

// The firmware file of a model list item, without its folder.
const char* FirmwareFileName(int modelIndex);

// The steps that the window shows as labels.
enum class UpdateStep { Firmware, Wait, Memories };

// What the road shows and asks of the window beside the progress line and gauge.
class UpdateRoadView {
public:
    virtual ~UpdateRoadView() = default;
    virtual void ShowStep(UpdateStep step) = 0;
    // Marks a shown step " OK" (teal) or " ERROR" (red).
    virtual void EndStep(UpdateStep step, bool ok) = 0;
    // Ends the program once the road has returned (the close image's way).
    virtual void EndProgram() = 0;
    // Service mode, asked at the road's end (the logo may have turned it on meanwhile).
    virtual bool InServiceMode() const = 0;
    // Service mode, after an update without a rewrite: the window is ready for the next cabinet.
    virtual void ResetForNextCabinet() = 0;
};

// The choices of the window that one run takes.
struct UpdateRequest {
    int ModelIndex = 0;
    std::string FirmwareHexFile;
    bool Overwrite = true;  // OverWriteCheckBox
    bool RecoveryMode = false;
    std::array<int32_t, 4> OwnVersion{};
};

class UpdateRoad {
public:
    UpdateRoad(D2XXUnit& usb, FlashUnit& flash, UpdateLog& log, PresetLibraryUnit& library, PayloadUnit& payload,
               ProgressView& progress, UpdateRoadView& view);

    // Nothing is flashed or sent without a completely loaded library: false, logged and shown.
    bool LibraryUsable(const std::string& libraryFileName);
    // One update; every way out is logged and shown, and the program ended where the road says so.
    void Run(const UpdateRequest& request);

private:
    bool CabinetVersionLower() const;
    bool FirmwareFileUsable();  // read and checked into the flashing unit's image
    bool RewriteFirmware();
    void WaitForRestart();
    bool CheckInstalledVersion();
    bool ConnectForPresets();
    bool SendPresets();
    void SelectFirstPreset();
    bool SendNormalFunction();
    bool SendModel();
    void Finish();
    void EndAfterFailure(const std::string& logLine, const std::string& boxText, const char* closedLine);

    D2XXUnit& usb_;
    FlashUnit& flash_;
    UpdateLog& log_;
    PresetLibraryUnit& library_;
    PayloadUnit& payload_;
    ProgressView& progress_;
    UpdateRoadView& view_;
    UpdateRequest request_;
    bool flashed_ = false;
};

}  // namespace tavrel
