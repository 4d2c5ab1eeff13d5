/*
 * Shows the transfer status as a 345 by 42 frameless tool window centred on the primary screen.
 * Sync copies the Info text, the hidden com label and the visibility from p.Serial. Memo2 holds
 * the DSP program listing, one line per entry, placed at y = 60 below the visible height.
 */
#include "kormund/WSerialInfoForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

#include "kormund/Program.h"
#include "ui/Text.h"

namespace kormund {

namespace {
QString L(const std::string& s) { return ui::ToQt(s); }
}  // namespace

TW_Serial_Info_Form::TW_Serial_Info_Form(Program& p, QWidget* parent) : QWidget(parent), p_(p) {
    setObjectName("W_Serial_Info_Form");
    setWindowTitle("Sarvik Serial Interface");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setFixedSize(345, 42);
    Image1 = new QWidget(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(0, 0, 345, 42);
    // Mouse events pass through Image1 to the window underneath.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label1 = new QLabel("Info:", this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 11, 34, 20);
    Label1->setStyleSheet("color: #9cf; font-weight: bold;");
    Info = new QLabel(this);
    Info->setObjectName("Info");
    Info->setGeometry(48, 11, 290, 20);
    Info->setStyleSheet("color: white;");
    Info_Com_Label = new QLabel(this);
    Info_Com_Label->setObjectName("Info_Com_Label");
    Info_Com_Label->setVisible(false);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName("Memo2");
    Memo2->setReadOnly(true);
    Memo2->setGeometry(0, 60, 345, 100);  // below the visible area
    QStringList lines;
    for (const auto& l : p.Serial.DspProgramListing) lines << L(l);
    Memo2->setPlainText(lines.join('\n'));
    MemoCopy = new QPlainTextEdit("Memo2", this);
    MemoCopy->setObjectName("MemoCopy");
    MemoCopy->setVisible(false);
    FormCreate();
    // The window is centred by aligning its own rectangle's centre with that of the screen's
    // available area.
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    Sync();
}

void TW_Serial_Info_Form::FormCreate() { StatusFormCreate(p_); }

void TW_Serial_Info_Form::Sync() {
    const auto& s = p_.Serial;
    Info->setText(L(s.Info));
    Info_Com_Label->setText(L(s.Info_Com_Label));
    // setVisible is called only on a change, so repeated Syncs do not show or hide the window
    // again.
    if (s.Visible != isVisible()) setVisible(s.Visible);
}

void TW_Serial_Info_Form::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.fillRect(rect(), QColor(28, 40, 62));
    g.setPen(QColor(90, 130, 190));
    // Shrinking the rectangle by one pixel keeps the right and bottom border lines inside the
    // widget.
    g.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kormund
