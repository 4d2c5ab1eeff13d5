#include "ui/Application.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "ui/Dialogs.h"

namespace ui {
namespace {

int& WithRuntimeFolder(int& argc) {
    UsePrivateRuntimeFolder();
    return argc;
}

}  // namespace

void UsePrivateRuntimeFolder() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set && *set) return;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string dir = base + "/runtime-" + std::to_string(getuid());
    ::mkdir(dir.c_str(), 0700);
    struct stat st {};
    // Not followed through a link, and the user's alone: else someone else's or a wider one.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 07777) != 0700) {
        std::string fresh = base + "/tmp.XXXXXX";
        if (!::mkdtemp(fresh.data())) return;  // Qt's own fallback, with its warning
        dir = fresh;
    }
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

Application::Application(int& argc, char** argv) : QApplication(WithRuntimeFolder(argc), argv) {}

std::string ExceptionText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Unknown error";
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Last resort: the step that threw has ended; say so and keep the program running.
        MessageDlg(ExceptionText(std::current_exception()), MsgType::Error, Buttons::OK);
        return true;
    }
}

}  // namespace ui
