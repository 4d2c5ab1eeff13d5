/*
 * Builds and paints the link-choice window and keeps it in step with Program::Connect. Sync copies
 * each LED's state and visibility, and the window's own visibility, from the model. Button clicks
 * become jobs that call the kormund link routines, and the web update's HTTP events pass straight
 * to WebUpdateCheck. Closing the window asks the program to quit once it is idle.
 */
#include "kormund/ConnectForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "kormund/FormParts.h"
#include "kormund/Program.h"
#include "ui/Quit.h"
#include "ui/Text.h"

namespace kormund {

TConnectForm::TConnectForm(Program& p, QWidget* parent) : QWidget(parent), p_(p) {
    setObjectName("ConnectForm");
    setWindowTitle("Kormund");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(489, 396);

    // Read once here; Sync does not touch this label, so a later change to Panel11Caption is not
    // shown.
    Panel11 = new QLabel(ui::ToQt(p.Connect.Panel11Caption), this);
    Panel11->setObjectName("Panel11");
    Panel11->setGeometry(16, 12, 420, 34);
    Panel11->setStyleSheet("color: white; font-size: 17px; font-weight: bold;");

    CerrarIcon = MakeIcon("CerrarIcon", "X", "Close", QColor(170, 40, 40), 26, this);
    CerrarIcon->setGeometry(451, 12, 26, 26);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setGeometry(16, 60, 457, 200);
    Memo1->setStyleSheet("background: rgba(10,14,22,170); color: #dde; border: 1px solid #445;");
    Memo1->setPlainText(
        "     This software updates your memory PRESETS and DSP Program with the latest version\n"
        "\n"
        "     1.- Power On your cabinet\n"
        "     2.- Wait at least 5 second until the soft start have finished\n"
        "     3.- Connect your USB.\n"
        "     4.- Wait for the USB Drivers Auto-Installation.\n"
        "     5.- Press USB button for connect.\n"
        "\n");
    FitMemoFont(Memo1, "Arial", 13);

    Label2 = new QLabel("CONNECT", this);
    Label2->setObjectName("Label2");
    Label2->setGeometry(196, 282, 100, 20);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setStyleSheet("color: #9cf; font-weight: bold;");

    USBButton = MakeLedButton("USBButton", "USB", TagUsb, this);
    USBButton->setGeometry(196, 310, 100, 34);

    // Parked to the right of the client area.
    OffLineB = MakeLedButton("OffLineB", "Offline", TagOffline, this);
    // The window is fixed at 489 pixels wide, so of the LED buttons only USBButton can be seen and
    // clicked.
    OffLineB->setGeometry(527, 60, 96, 30);
    Com1B = MakeLedButton("Com1B", "Com1", TagCom1, this);
    Com1B->setGeometry(527, 100, 96, 30);
    Com2B = MakeLedButton("Com2B", "Com2", TagCom2, this);
    Com2B->setGeometry(527, 140, 96, 30);
    EtherButton = MakeLedButton("EtherButton", "ETHERNET", TagEthernet, this);
    EtherButton->setGeometry(568, 180, 96, 30);
    OKBoton = new QPushButton("OKBoton", this);
    OKBoton->setObjectName("OKBoton");
    OKBoton->setGeometry(568, 220, 75, 25);
    OKBoton->setVisible(false);

    // Click and double-click both reach the same slot, which takes the tag from the sending
    // button, so one handler serves all five.
    for (ui::LedButton* b : {USBButton, OffLineB, Com1B, Com2B, EtherButton}) {
        connect(b, &QAbstractButton::clicked, this, &TConnectForm::OffLineBClick);
        connect(b, &ui::LedButton::doubleClicked, this, &TConnectForm::OffLineBClick);
    }
    connect(OKBoton, &QPushButton::clicked, this, &TConnectForm::OKBotonClick);
    connect(CerrarIcon, &QAbstractButton::clicked, this, &TConnectForm::CerrarIconClick);

    // Made before FormCreate; FormCreate then fills Connect.TempFolderPath, which the
    // TempFolderPath override returns.
    UpdateCheck = std::make_unique<WebUpdateCheck>(*this);
    FormCreate();
    // Centres the window on the primary screen's available area; with no screen, the window stays
    // where Qt put it.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // Sync runs last, so the widgets reflect the model after FormCreate.
    Sync();
}

TConnectForm::~TConnectForm() = default;

// Returns a copy, so the path reflects the model at the moment of the call.
std::string TConnectForm::TempFolderPath() const { return p_.Connect.TempFolderPath; }

void TConnectForm::Sync() {
    const auto& c = p_.Connect;
    const std::pair<ui::LedButton*, const LedButtonState*> leds[] = {{USBButton, &c.USBButton}, {OffLineB, &c.OffLineB},
        {Com1B, &c.Com1B}, {Com2B, &c.Com2B}, {EtherButton, &c.EtherButton}};
    for (auto [w, s] : leds) {
        w->SetStateOn(s->StateOn);
        w->setVisible(s->Visible);
        // Every LED is disabled while p_.Jobs.LinkChoiceFree() is false.
        w->setEnabled(p_.Jobs.LinkChoiceFree());
    }
    // Only a change is applied, so a Sync on a window already shown does not raise it again.
    if (c.Visible != isVisible()) {
        setVisible(c.Visible);
        if (c.Visible) raise();
    }
}

void TConnectForm::FormCreate() { ConnectFormCreate(p_); }

// A link choice is a job: refused while another runs, unless that job waits for it. It only reads
// from the board (the probe, memory 1): a local road, which an end signal ends at its box.
void TConnectForm::OffLineBClick() {
    ui::RoadScope road(ui::RoadKind::Local);
    // A refused job skips the handler entirely; the road scope stays in force for the whole call.
    if (Job job(p_, Job::LinkChoice); job) kormund::OffLineBClick(p_, TagOf(sender()));
}

void TConnectForm::OKBotonClick() {
    ui::RoadScope road(ui::RoadKind::Local);
    // Uses the same guard and road as the LED buttons.
    if (Job job(p_, Job::LinkChoice); job) kormund::OKBotonClick(p_);
}

// close() runs closeEvent, which leads to QuitWhenIdle.
void TConnectForm::CerrarIconClick() { close(); }

void TConnectForm::VerHTTPSuccess(const std::string& body) { UpdateCheck->VerHTTPSuccess(body); }
void TConnectForm::NMHTTP1Connect() { UpdateCheck->NMHTTP1Connect(); }
void TConnectForm::NMHTTP1PacketRecvd(qint64 received, qint64 total) {
    UpdateCheck->NMHTTP1PacketRecvd(received, total);
}
void TConnectForm::NMHTTP1Success() { UpdateCheck->NMHTTP1Success(); }

void TConnectForm::paintEvent(QPaintEvent*) {
    QPainter g(this);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(24, 34, 52));
    bg.setColorAt(1, QColor(8, 10, 16));
    g.fillRect(rect(), bg);
    g.setPen(QColor(70, 110, 160));
    g.drawRect(rect().adjusted(0, 0, -1, -1));
    // Frames the CONNECT caption and the USB button below it.
    g.drawRoundedRect(QRect(176, 274, 140, 84), 8, 8);
}

void TConnectForm::closeEvent(QCloseEvent* e) {
    e->accept();
    // A running update goes on to its end, with its boxes; the program ends after it.
    ui::QuitWhenIdle();
}

}  // namespace kormund
