#include "tavrel/Program.h"

#include <QLockFile>

#include "shell/Shell.h"
#include "tavrel/About.h"
#include "tavrel/Flashing.h"
#include "tavrel/MainUnit.h"
#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"
#include "tavrel/UpdateRoad.h"
#include "tavrel/WebUpdate.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "verinfo/VerInfo.h"

namespace tavrel {

TavrelProgram::TavrelProgram(TavrelEnvironment env) {
    if (env.ProgramFolder.empty()) env.ProgramFolder = shell::ProgramFolder();
    if (env.ExePath.empty()) env.ExePath = verinfo::OwnExecutablePath();
    if (env.TempFolder.empty()) env.TempFolder = GetTempFolder();
    InstanceLock = std::make_unique<QLockFile>(QString::fromStdString(env.TempFolder + InstanceLockFile));
    InstanceLock->setStaleLockTime(0);  // an update outlasts any age; a lock whose process died is stale
    if (!InstanceLock->tryLock(0) && InstanceLock->error() == QLockFile::LockFailedError) {
        ui::MessageDlg(AlreadyRunningText, ui::MsgType::Information, ui::Buttons::OK);
        return;
    }
    // A temp folder where no lock can be made runs without one, as it runs without a log.
    if (!env.Terminate)
        env.Terminate = [] {
            // Once the running road and its handler are done; the windows stay until then.
            ui::QuitWhenIdle();
        };
    const bool ownWebCheck = !env.ActualizaSoftware;
    const bool ownAbout = !env.ShowAbout;
    if (ownWebCheck) env.ActualizaSoftware = [this] { if (Web) Web->ActualizaSoftware(MainForm->OwnVersion); };
    if (ownAbout) env.ShowAbout = [this] { if (AboutForm) AboutForm->exec(); };

    Usb = std::make_unique<D2XXUnit>();
    Log = std::make_unique<UpdateLog>(env.TempFolder);
    Library = std::make_unique<PresetLibraryUnit>(*Log);
    Library->LibraryFolder = env.ProgramFolder;
    Payload = std::make_unique<PayloadUnit>();
    MainForm = std::make_unique<TMainForm>(*Usb, *Log, *Library, *Payload, env);
    Library->OwnVersion = MainForm->OwnVersion;
    Flash = std::make_unique<FlashUnit>(*Usb, *Log, *MainForm);
    Road = std::make_unique<UpdateRoad>(*Usb, *Flash, *Log, *Library, *Payload, *MainForm, *MainForm);
    MainForm->Road = Road.get();
    if (ownWebCheck) Web = std::make_unique<WebUpdate>(*MainForm, env.TempFolder);
    if (ownAbout)
        AboutForm = std::make_unique<TAboutForm>(MainForm->OwnVersionText, [this] { MainForm->ActualizaSoftware(); },
                                                 MainForm.get());
}

TavrelProgram::~TavrelProgram() {
    AboutForm.reset();
    Web.reset();
    Road.reset();
    MainForm.reset();
}

}  // namespace tavrel
