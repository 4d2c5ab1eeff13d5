#pragma once
// The program's application object: an exception that a handler lets out is shown in an error box
// and the message loop goes on, as the class library's own handler does, instead of ending the
// program through std::terminate.
#include <QApplication>

namespace ui {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The text the error box shows for an exception that reached the loop.
std::string ExceptionText(std::exception_ptr e);

}  // namespace ui
