#pragma once
// The desktop shell: open a document, URL or mail address; start a program beside our own executable.
// Tests install a recorder so that nothing is opened or started.
#include <functional>
#include <string>
#include <vector>

namespace shell {

// Opens a file path, an http(s) URL or a "mailto:" address with the desktop's default action.
// False when nothing could take it.
bool OpenDocument(const std::string& target);

// Starts the program fileName that lies in the folder of our own executable (never the current
// folder, never a search path), with no arguments, not waited for. False when it is not there or
// cannot be started.
bool StartProgramBeside(const std::string& fileName);

// Starts the program at an absolute path, with no arguments, not waited for.
bool StartProgram(const std::string& path);

// Starts the program held open by fd (not a name looked up again: the very file behind fd runs,
// whatever its name names by then), with no arguments, not waited for; name is its argv[0]. False
// when it cannot be started. The recorder gets the path the file has now.
bool StartOpenProgram(int fd, const std::string& name);

// Folder of our own executable, with a trailing '/'.
std::string ProgramFolder();

// The user's temp folder with a trailing separator.
std::string TempFolder();

// Why another user could move or replace what the folder at path holds, or a folder on the way to it
// ("/x is writable by others", "/x belongs to another user"); empty when no one else can: every folder
// from / down is root's or ours and no one else may write it, or it is sticky (as /tmp).
std::string OthersCanChange(const std::string& path);

// A folder that this user alone can change, on a path no other user can change, with a trailing
// separator (its real path): the temp folder itself when it is so; else `<temp>/<prefix>-<uid>/` (mode
// 0700, made when missing) where no one else can change the temp folder's path (a sticky temp folder as
// /tmp); else, where others can change the temp folder or hold that name, the user's own
// `$XDG_CACHE_HOME/<prefix>/` (else `$HOME/.cache/<prefix>/`, else the same in the home of the user's
// account), the same at every start. When nothing can be made anywhere (a read-only or full temp
// folder), the temp folder itself if no one else can change it; else empty.
std::string UserTempFolder(const std::string& prefix);
// The same below the folder `temp` (with or without a trailing separator).
std::string UserFolderIn(const std::string& temp, const std::string& prefix);
// The user's own folder `<cache>/<prefix>/` of UserTempFolder; empty when none can be made.
std::string UserHomeFolder(const std::string& prefix);

struct ShellCall {
    enum Kind { Open, Start } kind;
    std::string target;  // what was opened, or the full path of the program started
};

// While a recorder is set, calls are recorded (and answered by `result`) instead of carried out.
struct Recorder {
    std::vector<ShellCall> calls;
    bool result = true;
};
void SetRecorder(Recorder* recorder);

class ScopedRecorder : public Recorder {
public:
    ScopedRecorder() { SetRecorder(this); }
    ~ScopedRecorder() { SetRecorder(nullptr); }
    ScopedRecorder(const ScopedRecorder&) = delete;
    ScopedRecorder& operator=(const ScopedRecorder&) = delete;
};

}  // namespace shell
