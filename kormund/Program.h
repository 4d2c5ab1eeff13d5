#pragma once
// Kormund's state: one instance of each unit's state, owned by the program block and handed by
// reference to every routine. Tests build their own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kormund/Connect.h"
#include "kormund/D2XXUnit.h"
#include "kormund/DATAfr.h"
#include "kormund/Job.h"
#include "kormund/LoadAllMemfr.h"
#include "kormund/Main.h"
#include "kormund/MainEditing.h"
#include "kormund/OpenSave.h"
#include "kormund/RealTime.h"
#include "kormund/WSerial_Interface.h"
#include "kormund/WindowPump.h"

namespace kormund {

struct EditorSet;

// What the units need from the windows: bring them up to date with the state, and the few steps that
// only a real window can do. The program block's forms implement it; tests may leave it unset.
class FormHost {
public:
    virtual ~FormHost() = default;
    // Copy the control state of every window into its widgets (shown/hidden, texts, gauges).
    virtual void Sync() = 0;
    // Show the link-choice window modally and return when it closes.
    virtual void ShowConnectModal() {}
    // Close the link-choice window, which ends the program.
    virtual void CloseMainForm() {}
    // Modal windows of other areas (about, system info, library window from the hidden form).
    virtual void ShowAcercadeModal() {}
    virtual void ShowSystemInfoModal() {}
    virtual void ShowLibraryModal() {}
    virtual void ShowMainMenu() {}
    virtual void ShowEthernetWindow() {}
    // File dialogs: true with the chosen path(s) when the user confirms.
    virtual bool RunSaveLibraryDialog(const std::string& folder, std::string& fileName) {
        (void)folder; (void)fileName; return false;
    }
    virtual bool RunOpenSetupFilesDialog(const std::string& folder, std::vector<std::string>& files) {
        (void)folder; (void)files; return false;
    }
};

struct Program : WindowPump {
    ConnectUnit Connect;     // link state, link-choice window (Connect)
    D2XXUnit Usb;            // USB link state and buffers (D2XXUnit)
    WSerialUnit Serial;      // transfer buffers, status window, Comm1, DSP listing (WSerial_Interface)
    RealTimeUnit RealTime;   // real-time frame state
    DataUnit Data;           // image builder staging (DATAfr)
    LoadAllMemUnit Library;  // library buffer and window (LoadAllMemfr)
    MainUnit Main;           // hidden editor form's shared components (Main)
    std::shared_ptr<EditorSet> EditorObjects;  // parameter model and editors: Editors(p) (ProgramEditors.h)
    OpenSaveUnit Setup;      // setup files, progress window, measured import (OpenSave)
    MainEditingUnit Editing; // editing commands of the hidden main form
    JobState Jobs;           // the one job running (Job.h)

    FormHost* Host = nullptr;
    // The application's hint handler (Application.OnHint): the windows call it with each new hint.
    std::function<void(const std::string&)> OnHint;

    Program();  // wires the timers and the serial port's receive event to their handlers
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Bring the windows up to date, then pump the message queue: n passes asked for, at most two made.
    void Pump(int n) override;
    // Bring the windows up to date without pumping.
    void Refresh() override;
};

}  // namespace kormund
