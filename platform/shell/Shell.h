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
