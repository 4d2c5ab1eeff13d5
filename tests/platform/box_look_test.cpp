// Message boxes shown for real (the offscreen platform, or an X server with a window manager): what
// the user reads in them and whether their title fits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/Eventually.h"
#include "ui/Dialogs.h"
#include "ui/Text.h"

namespace {

bool UnderWindowManager() { return QGuiApplication::platformName() == "xcb"; }

// A box as the user sees it: the title over it and the width of its frame, and the title bar's
// height.
struct Seen {
    QString title;
    int width = 0;
    int bar = 0;
    QRect frame;
};

// Under a window manager, from the X server: the title that the window manager draws and the frame
// it put around the box (its extents).
Seen OnTheServer(const QWidget& box) {
    QProcess xlib;
    xlib.start("/usr/bin/python3", {"-c", R"(
import sys
from Xlib import display, Xatom
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
utf8 = d.intern_atom('UTF8_STRING')
title = ''
for name in ('_NET_WM_VISIBLE_NAME', '_NET_WM_NAME'):
    p = w.get_full_property(d.intern_atom(name), utf8)
    if p:
        title = p.value.decode('utf-8') if isinstance(p.value, bytes) else p.value
        break
extents = w.get_full_property(d.intern_atom('_NET_FRAME_EXTENTS'), Xatom.CARDINAL)
print(' '.join(str(v) for v in (extents.value if extents else [])))
sys.stdout.write(title)
)", QString::number(box.winId())});
    EXPECT_TRUE(xlib.waitForFinished(testsupport::GenerousBoundMs));
    EXPECT_EQ(xlib.exitCode(), 0) << xlib.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(xlib.readAllStandardOutput());
    const QStringList extents = out.section('\n', 0, 0).split(' ', Qt::SkipEmptyParts);  // left right top bottom
    Seen seen;
    seen.title = out.section('\n', 1);
    if (extents.size() != 4) {
        ADD_FAILURE() << "no frame around the box";
        return seen;
    }
    const int left = extents[0].toInt(), right = extents[1].toInt(), top = extents[2].toInt();
    seen.width = left + box.width() + right;
    seen.bar = top;
    seen.frame = QRect(box.geometry().x() - left, box.geometry().y() - top, seen.width,
                       top + box.height() + extents[3].toInt());
    return seen;
}

// Without a window manager: the title one would draw, the program's display name after the box's
// own (as Qt names the windows it hands to one), over the box's own width; the bar as high as its
// text and a few pixels.
Seen ForAWindowManager(const QWidget& box, const QFontMetrics& metrics) {
    const QString name = QGuiApplication::applicationDisplayName();
    Seen seen;
    seen.title = box.windowTitle().endsWith(name) ? box.windowTitle() : box.windowTitle() + " \u2014 " + name;
    seen.width = box.width();
    seen.bar = metrics.height() + 6;
    return seen;
}

// Shows a dialog through the one door (show waits until it is closed), runs look on it once it is
// up (under a window manager: once it has the focus, so the window manager has framed it), then
// closes it.
void WithDialog(const std::function<void()>& show, const std::function<void(QDialog&)>& look) {
    bool seen = false;
    QTimer timer;
    timer.setInterval(20);
    const auto until = std::chrono::steady_clock::now() + testsupport::GenerousBound;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        if (UnderWindowManager() && !dialog->isActiveWindow()) {
            if (std::chrono::steady_clock::now() < until) return;
            ADD_FAILURE() << "the dialog never got the focus";
            dialog->done(0);
            return;
        }
        timer.stop();
        seen = true;
        look(*dialog);
        dialog->done(0);
    });
    timer.start();
    ASSERT_EQ(ui::Responder(), nullptr);
    show();
    EXPECT_TRUE(seen);
}

void WithBox(const std::string& text, ui::MsgType type, const std::function<void(QMessageBox&)>& look) {
    WithDialog([&] { ui::MessageDlg(text, type, ui::Buttons::OK); },
               [&](QDialog& dialog) {
                   auto* box = qobject_cast<QMessageBox*>(&dialog);
                   ASSERT_NE(box, nullptr);
                   look(*box);
               });
}

TEST(BoxLook, ControlCharactersShowEscaped) {
    const std::string text = std::string("line 1: '\r' is not a hex digit\n\tx\x01y\x7F\x9B\xE9\\") + '\0' + "end";
    const std::string shown = "line 1: '\\r' is not a hex digit\n\\tx\\x01y\\x7F\\x9B\xE9\\\\x00end";
    WithBox(text, ui::MsgType::Error, [&](QMessageBox& box) {
        EXPECT_EQ(box.text(), QString::fromLatin1(shown.data(), qsizetype(shown.size())));
    });
    ui::ScopedResponder recorded;
    ui::MessageDlg(text, ui::MsgType::Error, ui::Buttons::OK);
    EXPECT_EQ(recorded.MessageTexts(), std::vector<std::string>{shown});
}

// A file name in a folder named in UTF-8 reads as the file dialog shows it, beside the program's
// Latin-1 ("\xA1\xA1" is "¡¡"), in the box the user reads and in what a test records.
TEST(BoxLook, FileNamesAndLatin1TextBothReadRight) {
    const std::string dir = "/tmp/\xC3\xB1" "and\xC3\xBA-\xC5\x81\xC3\xB3" "d\xC5\xBA";
    const std::string text = "\xA1\xA1 Se\xF1" "al: " + ui::FileName(dir + "/x.x22") + " is not a Xelb 22File";
    const QString shown = QString::fromUtf8("¡¡ Señal: /tmp/ñandú-Łódź/x.x22 is not a Xelb 22File");
    WithBox(text, ui::MsgType::Error, [&](QMessageBox& box) {
        auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), shown);
        if (const char* folder = std::getenv("BOX_SHOTS"))
            box.grab().save(QDir(QString::fromLocal8Bit(folder)).filePath("non-ascii-name.png"));
    });
    ui::ScopedResponder recorded;
    ui::MessageDlg(text, ui::MsgType::Error, ui::Buttons::OK);
    ASSERT_EQ(recorded.calls.size(), 1u);
    EXPECT_EQ(recorded.calls[0].shown, shown);
    EXPECT_EQ(recorded.calls[0].text, "\xA1\xA1 Se\xF1" "al: " + dir + "/x.x22 is not a Xelb 22File");
}

// A file's name or line in a box is its text, not markup.
TEST(BoxLook, TextIsShownAsItIsNotAsMarkup) {
    WithBox("<b>ORB-10</b>.cablibzor &amp; <i>lib</i> is damaged.", ui::MsgType::Error, [&](QMessageBox& box) {
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), "<b>ORB-10</b>.cablibzor &amp; <i>lib</i> is damaged.");
    });
}

// Each kind of box with a text shorter than its title, and the input query: the title and the
// title bar's buttons fit.
TEST(BoxLook, TitleFitsOverAShortText) {
    // Names as a program sets them; a plain box's title is the program's name.
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Dazezad Ezedadu Service Edition");
    QGuiApplication::setApplicationDisplayName("Dazezad Ezedadu Service Edition");
    std::vector<std::pair<std::string, std::function<void()>>> dialogs;
    for (const auto& [text, type] : std::vector<std::pair<const char*, ui::MsgType>>{
             {"Tavrel is already running.", ui::MsgType::Information}, {"OK.", ui::MsgType::Information},
             {"OK.", ui::MsgType::Warning}, {"OK.", ui::MsgType::Error}, {"OK.", ui::MsgType::Confirmation},
             {"OK.", ui::MsgType::Plain}})
        dialogs.push_back({text, [text, type] { ui::MessageDlg(text, type, ui::Buttons::OK); }});
    dialogs.push_back({"input query", [] {
                           std::string answer;
                           ui::InputQuery("Backdoor", "Backdoor", answer);
                       }});
    for (const auto& [name, show] : dialogs) {
        WithDialog(show, [&](QDialog& dialog) {
            QFont font = dialog.font();
            font.setBold(true);  // a title bar's text is commonly bold
            const QFontMetrics metrics(font);
            const Seen seen = UnderWindowManager() ? OnTheServer(dialog) : ForAWindowManager(dialog, metrics);
            SCOPED_TRACE(seen.title.toStdString() + ": " + name);
            ASSERT_TRUE(seen.title.startsWith(dialog.windowTitle()));
            // The title bar runs across the frame; beside the title it holds the window icon and
            // three buttons, each about as wide as the bar is high.
            const int need = metrics.horizontalAdvance(seen.title) + 4 * seen.bar;
            EXPECT_GE(seen.width, need) << "title bar " << seen.bar << " px high";
            if (const char* folder = std::getenv("BOX_SHOTS")) {
                const QRect& f = seen.frame;
                const QPixmap shot = UnderWindowManager()
                                         ? dialog.screen()->grabWindow(0, f.x(), f.y(), f.width(), f.height())
                                         : dialog.grab();
                shot.save(QDir(folder).filePath(dialog.windowTitle() + " - " + QString::fromStdString(name) + ".png"));
            }
        });
    }
    QCoreApplication::setApplicationName(appName);
    QGuiApplication::setApplicationDisplayName(QString());
}

}  // namespace
