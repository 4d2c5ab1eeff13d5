#pragma once
// Tavrel's single instances, made in start-up order: the link, the log, the library and payload
// buffers, the main form, the flashing run and the update road that show their progress there, the
// web check and the about box. The program block makes one; tests make their own with their own folders.
#include <memory>

#include "tavrel/Xelb24Update.h"

class QLockFile;

namespace tavrel {

class FlashUnit;
class PresetLibraryUnit;
class PayloadUnit;
class TAboutForm;
class UpdateRoad;
class WebUpdate;

// The box of a second Tavrel started while one runs.
constexpr const char* AlreadyRunningText = "Tavrel is already running.";
// The box when no folder is found that only this user can change (GetTempFolder is empty).
constexpr const char* NoOwnFolderText =
    "Tavrel found no folder for its update log that only this user can change: the temp folder "
    "can be changed by other users and the home folder cannot be used.";
// Held in the temp folder for the whole run: one Tavrel at a time owns the log and the device.
constexpr const char* InstanceLockFile = "Zorcabupdate.lock";

struct TavrelProgram {
    // Empty fields of env take the program's own: its folder, its executable, the temp folder,
    // the application's quit, the web check and the about box.
    // When another Tavrel holds the temp folder's lock, or there is no temp folder of the user's
    // own, says so and makes nothing (MainForm stays null): the log and the device are left alone.
    explicit TavrelProgram(TavrelEnvironment env = {});
    ~TavrelProgram();

    std::unique_ptr<QLockFile> InstanceLock;

    std::unique_ptr<D2XXUnit> Usb;
    std::unique_ptr<UpdateLog> Log;
    std::unique_ptr<PresetLibraryUnit> Library;
    std::unique_ptr<PayloadUnit> Payload;
    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<FlashUnit> Flash;
    std::unique_ptr<UpdateRoad> Road;
    std::unique_ptr<WebUpdate> Web;
    std::unique_ptr<TAboutForm> AboutForm;
};

}  // namespace tavrel
