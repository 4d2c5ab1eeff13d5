// An exception that a handler lets out reaches the application object, is shown in an error box, and
// the loop goes on to the next event instead of ending the program.
#include <gtest/gtest.h>

#include <QTimer>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/Dialogs.h"

TEST(Application, AnExceptionFromAHandlerIsShownAndTheLoopGoesOn) {
    int argc = 1;
    char name[] = "application_test";
    char* argv[] = {name, nullptr};
    ui::Application app(argc, argv);
    ui::ScopedResponder boxes;
    std::vector<int> ran;
    QTimer::singleShot(0, [] { throw std::runtime_error("Invalid floating point operation"); });
    QTimer::singleShot(1, [] { throw std::bad_alloc(); });
    QTimer::singleShot(2, [] { throw 42; });
    QTimer::singleShot(20, [&] {
        ran.push_back(1);
        QCoreApplication::exit(7);
    });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(ran, (std::vector<int>{1}));
    EXPECT_EQ(boxes.MessageTexts(),
              (std::vector<std::string>{"Invalid floating point operation", "Out of memory", "Unknown error"}));
    ASSERT_EQ(boxes.calls.size(), 3u);
    for (const ui::Call& c : boxes.calls) EXPECT_EQ(c.type, ui::MsgType::Error);
}
