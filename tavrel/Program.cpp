#include "tavrel/Program.h"

#include <QLockFile>
#include <QSysInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <signal.h>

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

namespace {

// A lock that no live process on this machine holds: its file cannot be read (power lost between
// its making and its writing), or it names another machine or a process that is gone. A live
// holder keeps a native lock on its file, which removeStaleLockFile respects, whatever the file says.
bool Abandoned(const QLockFile& lock) {
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app)) {
        QThread::msleep(100);  // one being written right now reads whole in a moment
        if (!lock.getLockInfo(&pid, &host, &app)) return true;
    }
    if (!host.isEmpty() && host != QSysInfo::machineHostName()) return true;
    if (pid > std::numeric_limits<pid_t>::max()) return true;  // no process has that number
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

// What no live Tavrel of this user can have left at the lock's path (a link, dangling or not, an
// empty folder, another user's file) is cleared away; a lock file of ours is left to the lock's own
// tests. False when something stays there that is not a lock file of ours (a folder with files).
bool ClearLockPlace(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) return true;
    if (S_ISDIR(st.st_mode)) return ::rmdir(path.c_str()) == 0;
    return ::unlink(path.c_str()) == 0;
}

// False when another Tavrel holds the lock. QLockFile's own stale test leaves an unreadable lock
// and one of another host name in place for good; such a lock is taken over here.
bool TakeInstanceLock(QLockFile& lock) {
    lock.setStaleLockTime(0);  // an update outlasts any age; a lock whose process died is stale
    if (lock.tryLock(0) || lock.error() != QLockFile::LockFailedError) return true;
    // One taker at a time, as QLockFile itself does.
    QLockFile taking(lock.fileName() + ".rmlock");
    if (!taking.tryLock(0)) return false;
    if (!Abandoned(lock) || !lock.removeStaleLockFile()) return false;
    return lock.tryLock(0) || lock.error() != QLockFile::LockFailedError;
}

}  // namespace

TavrelProgram::TavrelProgram(TavrelEnvironment env) {
    if (env.ProgramFolder.empty()) env.ProgramFolder = shell::ProgramFolder();
    if (env.ExePath.empty()) env.ExePath = verinfo::OwnExecutablePath();
    if (env.TempFolder.empty()) env.TempFolder = GetTempFolder();
    if (env.TempFolder.empty()) {
        ui::MessageDlg(NoOwnFolderText, ui::MsgType::Error, ui::Buttons::OK);
        return;
    }
    const std::string lockPath = env.TempFolder + InstanceLockFile;
    InstanceLock = std::make_unique<QLockFile>(QString::fromStdString(lockPath));
    // A lock's place that stays taken by something else runs without a lock, as a folder without room does.
    if (ClearLockPlace(lockPath) && !TakeInstanceLock(*InstanceLock)) {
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
    if (ownAbout) env.ShowAbout = [this] { if (AboutForm) AboutForm->ShowModal(); };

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
