#pragma once
// The program's application object: an exception that a handler lets out is shown in an error box
// and the message loop goes on, as the class library's own handler does, instead of ending the
// program through std::terminate.
#include <QApplication>

namespace ui {

class Application : public QApplication {
public:
    // Where no XDG_RUNTIME_DIR is set, the application gets a private one first (UsePrivateRuntimeFolder).
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Qt keeps its sockets in XDG_RUNTIME_DIR and warns where none is set (a console, a container): then
// $TMPDIR/runtime-<uid> (else /tmp/...) is made and set, mode 0700, or a fresh private folder when that
// name is taken by one that is not the user's alone. A folder already set is kept.
void UsePrivateRuntimeFolder();

// The text the error box shows for an exception that reached the loop.
std::string ExceptionText(std::exception_ptr e);

}  // namespace ui
