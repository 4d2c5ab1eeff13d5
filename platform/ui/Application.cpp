#include "ui/Application.h"

#include <exception>
#include <new>
#include <string>

#include "ui/Dialogs.h"

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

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
