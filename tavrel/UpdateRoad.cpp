/*
 * Drives one cabinet update as a fixed chain of steps, and any step that fails stops the run. When
 * the cabinet's firmware is older than the updater's, or an overwrite is asked, the hex file is
 * loaded and flashed and the board gets time to restart. Then the version is read again, each
 * library preset is encoded into the shared payload buffer and sent, preset 1 is selected, and the
 * normal-function and model commands follow. request_ and flashed_ carry one run's state into
 * these later steps. Device calls treat a true or nonzero result as failure.
 */
#include "tavrel/UpdateRoad.h"

#include <algorithm>

#include "tavrel/D2XXUnit.h"
#include "tavrel/Flashing.h"
#include "tavrel/MainUnit.h"
#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"
#include "tavrel/UpdateLog.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "ui/Text.h"
#include "ui/Wait.h"

namespace tavrel {

namespace {

// The board restarts in about 10 s: 1001 passes of 10 ms, on a gauge that ends half full.
constexpr int RestartGaugeMax = 2000;
constexpr int RestartPasses = 1000;
constexpr uint32_t RestartPassMs = 10;
// Between the cabinet commands of the road.
constexpr uint32_t CommandPauseMs = 500;
constexpr uint32_t BootLoaderPauseMs = 100;

std::string VersionText(uint8_t major, uint8_t minor) { return std::to_string(major) + "." + std::to_string(minor); }

}  // namespace

// Indices listed in ZoverModelItems take zover24.fw, and every other index, out-of-range ones
// included, takes soxelb24.fw.
const char* FirmwareFileName(int modelIndex) {
    const bool zover = std::find(ZoverModelItems.begin(), ZoverModelItems.end(), modelIndex) != ZoverModelItems.end();
    return zover ? "zover24.fw" : "soxelb24.fw";
}

// The road holds references only, so every unit passed in must outlive it.
UpdateRoad::UpdateRoad(D2XXUnit& usb, FlashUnit& flash, UpdateLog& log, PresetLibraryUnit& library,
                       PayloadUnit& payload, ProgressView& progress, UpdateRoadView& view)
    : usb_(usb), flash_(flash), log_(log), library_(library), payload_(payload), progress_(progress), view_(view) {}

// Returns true when the library has loaded; otherwise the refusal, naming only the file, goes to
// the log and to an error box.
bool UpdateRoad::LibraryUsable(const std::string& libraryFileName) {
    if (library_.LibraryReady) return true;
    const std::string text = "ERROR : " + ui::FileName(libraryFileName) + " is not a valid file";
    log_.WriteLog(text);
    ErrorBox(text);
    return false;
}

// flashed_ is reset so that Finish reflects this run alone.
void UpdateRoad::Run(const UpdateRequest& request) {
    request_ = request;
    flashed_ = false;
    // Skipping the rewrite also skips the restart wait. A failed rewrite ends the run here,
    // leaving only what its own steps showed.
    if (CabinetVersionLower() || request_.Overwrite) {
        if (!RewriteFirmware()) return;
        WaitForRestart();
    } else {
        log_.WriteLog("Firmware v" + VersionText(usb_.CabinetFwMajor, usb_.CabinetFwMinor) + " : FW is most recent.");
    }
    // Short-circuit order: each step runs only when every earlier one has succeeded.
    if (!CheckInstalledVersion() || !ConnectForPresets() || !SendPresets()) return;
    SelectFirstPreset();
    if (!SendNormalFunction() || !SendModel()) return;
    Finish();
}

// The minor number counts as tenths: a cabinet at 2.3 against an updater at 2.5 gives 2.3 < 2.5,
// so the cabinet is lower.
bool UpdateRoad::CabinetVersionLower() const {
    const double cabinet = usb_.CabinetFwMajor + usb_.CabinetFwMinor / 10.0;
    const double own = request_.OwnVersion[0] + request_.OwnVersion[1] / 10.0;
    return cabinet < own;
}

// The step is shown only on refusal, so the view can mark the firmware step as failed next to the
// reported reason.
bool UpdateRoad::FirmwareFileUsable() {
    std::string error;
    if (flash_.LoadHexFile(request_.FirmwareHexFile, error)) return true;
    view_.ShowStep(UpdateStep::Firmware);
    flash_.ReportRefusedFile(request_.FirmwareHexFile, error);
    view_.EndStep(UpdateStep::Firmware, false);
    return false;
}

bool UpdateRoad::RewriteFirmware() {
    // The file first: a refused one leaves the cabinet as it was, in its application or boot loader.
    if (!FirmwareFileUsable()) return false;
    // A true result from EnterBootLoader means failure. Recovery mode sends no boot-loader command
    // and opens the device directly below instead.
    if (!request_.RecoveryMode && usb_.EnterBootLoader(0)) {
        WarningBox("ERROR : Connection failed");
        return false;
    }
    Delay(BootLoaderPauseMs);
    if (ui::Ending()) return false;  // recovery mode: nothing has gone out yet
    view_.ShowStep(UpdateStep::Firmware);
    // The device is closed even after a failed open, before the run stops.
    if (request_.RecoveryMode && usb_.UsbOpen(0) != FT_OK) {
        ui::Beep(ui::BeepKind::Default);
        InfoBox("No USB Devices Detected");
        usb_.UsbClose();
        return false;
    }
    // A true result from FlashFirmware means the flash failed.
    if (flash_.FlashFirmware(request_.FirmwareHexFile)) {
        view_.EndStep(UpdateStep::Firmware, false);
        return false;
    }
    // Set only after a successful flash; Finish reads it to ask for a power cycle.
    flashed_ = true;
    view_.EndStep(UpdateStep::Firmware, true);
    return true;
}

void UpdateRoad::WaitForRestart() {
    progress_.SetInfoText("Waiting for initialization...");
    view_.ShowStep(UpdateStep::Wait);
    progress_.SetGaugeMax(RestartGaugeMax);
    ui::ProcessMessages();
    // Processing messages on every pass keeps the windows painted during the wait.
    for (int i = 0; i <= RestartPasses; ++i) {
        ui::ProcessMessages();
        progress_.SetGaugeProgress(i);
        Delay(RestartPassMs);
    }
    view_.EndStep(UpdateStep::Wait, true);
    log_.WriteLog("Wait to reset : OK");
}

bool UpdateRoad::CheckInstalledVersion() {
    log_.WriteLog("Checking the FW version installed");
    // Both timeouts are set before connecting and stay in force for the commands that follow.
    usb_.UsbReadTimeout = 1000;
    usb_.UsbWriteTimeout = 1000;
    if (usb_.CabinetConnect(0)) {
        log_.WriteLog("ERROR : Connection with cabinet failed, impossible to detect.");
        WarningBox("Disconnect and reconnect the cabinet and run the Dazezad Ezedadu again");
        return false;
    }
    const std::string found = "v" + VersionText(usb_.CabinetFwMajor, usb_.CabinetFwMinor);
    log_.WriteLog("Version detected : " + found);
    // A cabinet at or above the updater's version passes. One still lower, even after a flash,
    // stops the run after the warning.
    if (!CabinetVersionLower()) return true;
    log_.WriteLog("Cabinet updated need to be updated.");
    log_.WriteLog("Process finished");
    WarningBox("The cabinet still reports firmware " + found + ", older than the v" +
               std::to_string(request_.OwnVersion[0]) + "." + std::to_string(request_.OwnVersion[1]) +
               " of this updater: the firmware was not updated. Disconnect and reconnect the cabinet and "
               "run the Dazezad Ezedadu again");
    return false;
}

bool UpdateRoad::ConnectForPresets() {
    if (!usb_.CabinetConnect(0)) return true;
    EndAfterFailure("ERROR: Connection with cabinet failed", "ERROR : Connection with cabinet failed",
                    "Dazezad Ezedadu cloed");
    return false;
}

bool UpdateRoad::SendPresets() {
    view_.ShowStep(UpdateStep::Memories);
    // The gauge maximum is LibraryPresets, not the count sent, so with fewer presets the gauge
    // ends short of full.
    progress_.SetGaugeMax(int(LibraryPresets));
    // A count above LibraryPresets is clamped. A count of zero or less sends nothing and returns
    // true.
    const int32_t presets = std::min<int32_t>(library_.PresetCount(), int32_t(LibraryPresets));
    for (int32_t n = 1; n <= presets; ++n) {
        progress_.SetInfoText("Sending memory " + std::to_string(n));
        bool failed = false;
        try {
            // The wire number n is 1-based and the image index is 0-based, so n - 1 always passes
            // the number check in BuildPresetPayload.
            payload_.BuildPresetPayload(n - 1, library_.LibraryImage, request_.ModelIndex);
        } catch (const InvalidOperationError&) {
            failed = true;  // a preset that cannot be encoded is not sent
        }
        if (!failed)
            failed = usb_.CabinetCommand(0, cmdSendMemory, uint8_t(n), payload_.Length(), true, payload_.PresetPayload);
        if (failed) {
            EndAfterFailure("ERROR : Memory " + std::to_string(n) + " fail", "ERROR sending memories",
                            "Dazezad Ezedadu cloed");
            return false;
        }
        log_.WriteLog("Memory " + std::to_string(n) + " sent");
        progress_.SetGaugeProgress(n);
        Delay(CommandPauseMs);
    }
    return true;
}

void UpdateRoad::SelectFirstPreset() {
    Delay(CommandPauseMs);
    usb_.CabinetCommand(0, cmdChangePreset, 1, 0, true, payload_.PresetPayload);  // its result is not reported
    Delay(CommandPauseMs);
    log_.WriteLog("Change Preset : 1");
    view_.EndStep(UpdateStep::Memories, true);
}

bool UpdateRoad::SendNormalFunction() {
    payload_.PresetPayload[0] = 0;
    if (usb_.CabinetCommand(0, cmdNormalFunction, 0, 0, true, payload_.PresetPayload)) {
        EndAfterFailure("ERROR : Sending Normal Function command fail", "ERROR sending Normal Function command",
                        "Dazezad Ezedadu closed");
        return false;
    }
    log_.WriteLog("Sent Normal Function command");
    Delay(CommandPauseMs);
    return true;
}

bool UpdateRoad::SendModel() {
    // Uses the same id as the first word of each payload, so model index 3 gives 20003.
    const uint16_t modelId = uint16_t(request_.ModelIndex + ModelIdBase);
    if (usb_.CabinetCommand(0, cmdModel, 0, modelId, true, payload_.PresetPayload)) {
        EndAfterFailure("ERROR : Sending Model command fail", "ERROR sending Model command", "Dazezad Ezedadu cloed");
        return false;
    }
    log_.WriteLog("Sent Cabinet model");
    Delay(CommandPauseMs);
    return true;
}

// Both branches log success, but only a run without a flash can keep the program open for another
// cabinet.
void UpdateRoad::Finish() {
    if (flashed_) {
        // A rewritten board takes its new firmware at the next power-up: the program always ends.
        ui::Beep(ui::BeepKind::Default);
        InfoBox("Please disconnect (main supply) and reconnect the cabinet to complete the process.");
        log_.WriteLog("User action: Disconnect and reconnect the box");
        log_.WriteLog("All update process is OK");
        progress_.SetInfoText("");
        view_.EndProgram();
        return;
    }
    log_.WriteLog("All update process is OK");
    progress_.SetInfoText("");
    InfoBox("Update is finished correctly");
    usb_.DeviceVersion[0] = 0;
    if (view_.InServiceMode())
        view_.ResetForNextCabinet();
    else
        view_.EndProgram();
}

// The failure line goes to the log before the box and the closing line after it; only then does
// the view end the program.
void UpdateRoad::EndAfterFailure(const std::string& logLine, const std::string& boxText, const char* closedLine) {
    log_.WriteLog(logLine);
    ErrorBox(boxText);
    log_.WriteLog(closedLine);
    view_.EndProgram();
}

}  // namespace tavrel
