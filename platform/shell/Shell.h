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

// Folder of our own executable, with a trailing '/'.
std::string ProgramFolder();

// The user's temp folder with a trailing separator.
std::string TempFolder();

// A folder of the temp folder that this user alone can write, with a trailing separator: the temp
// folder itself when it is so, else `<temp>/<prefix>-<uid>/` (mode 0700, made when missing). Where
// another user holds that name (or it is a link, a file, or a folder others may write), the first of
// `<prefix>-<uid>-1` to `-9` that is ours, else a fresh one. "Ours alone": a folder of ours that
// no one else may write (no group or other write bit). When none can be made there (a read-only
// or full temp folder, where nothing else can be made either), the temp folder itself.
std::string UserTempFolder(const std::string& prefix);
// The same below the folder `temp` (with or without a trailing separator).
std::string UserFolderIn(const std::string& temp, const std::string& prefix);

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
