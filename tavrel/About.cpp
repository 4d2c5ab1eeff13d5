/*
 * Builds and runs a frameless about dialog with a drawn title strip (Panel1) holding a close
 * picture, and a content panel holding a drawn program icon, name and version labels, two link
 * labels and two buttons. The dialog filters Panel1's mouse events so the strip drags the whole
 * window, and filters the link labels' releases so a click opens the label's tooltip text through
 * shell::OpenDocument. The version text is stored at construction, and FormCreate writes it into
 * its label once every widget exists. "Check for updates" runs the caller's callback and then
 * closes the box.
 */
#include "tavrel/About.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <utility>

#include "shell/Shell.h"
#include "ui/Widgets.h"
#include "tavrel/RkPanel.h"

namespace tavrel {

namespace {
constexpr uint32_t TitleColour = 3943462;  // RGB 38, 44, 60
constexpr uint32_t IconPanelColour = 5589835;
const QColor SkyBlue(166, 202, 240);

// Each label gets SkyBlue text in Arial at pointSize. The parent widget owns it, so nothing here
// deletes it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                  bool bold = false, int pointSize = 9) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, SkyBlue);
    l->setPalette(pal);
    QFont f("Arial", pointSize);
    f.setBold(bold);
    l->setFont(f);
    return l;
}
}  // namespace

// The circle is inset one pixel inside the 20x20 pixmap so that the pen's edge is not clipped. The
// X is white with round caps.
QPixmap CloseIconPixmap() {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 60, 60), 1));
    p.setBrush(QColor(170, 40, 40));
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    return pm;
}

QPixmap ProgramIconPixmap() {
    // A cabinet front: box, two drivers.
    QPixmap pm(48, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(SkyBlue, 2));
    p.setBrush(QColor(30, 34, 46));
    // The 48x64 pixmap fits inside the 72x68 ProgramIcon label, which centres it.
    p.drawRoundedRect(QRectF(4, 2, 40, 60), 4, 4);
    p.setBrush(QColor(60, 66, 84));
    p.drawEllipse(QRectF(16, 8, 16, 16));
    p.drawEllipse(QRectF(9, 28, 30, 30));
    p.setBrush(SkyBlue);
    p.drawEllipse(QRectF(20, 39, 8, 8));
    return pm;
}

TAboutForm::TAboutForm(std::string ownVersionText, std::function<void()> actualizaSoftware, QWidget* parent)
    : QDialog(parent), ownVersionText_(std::move(ownVersionText)), actualizaSoftware_(std::move(actualizaSoftware)) {
    setObjectName("AboutForm");
    // With no system title bar, Panel1 takes its place, and eventFilter turns presses and moves on
    // Panel1 into window moves.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle("About");
    setFixedSize(484, 215);
    QPalette pal = palette();
    // This is the same colour that showEvent and resizeEvent pass to MakeKeyColourTransparent.
    pal.setColor(QPalette::Window, TColorToQColor(clPurple));
    setPalette(pal);
    setAutoFillBackground(true);

    Panel1 = new TPanel(this, RoundedTag, TitleColour);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 465, 35);
    Panel1->installEventFilter(this);
    Label1 = MakeLabel(Panel1, "Label1", "About", 14, 8, 200, 20, true, 10);
    // Without this attribute, a press on the title text would go to the label and never reach
    // Panel1, so that press would not start a drag.
    Label1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1 = new ui::ClickImage(Panel1);
    Image1->setObjectName("Image1");
    Image1->SetPicture(CloseIconPixmap());
    Image1->SetHandCursor(true);
    Image1->setToolTip("Close");
    // The picture is right-aligned in the 465-wide strip: 465 - 20 - 12 puts it at x = 433,
    // leaving a 12-pixel margin.
    Image1->setGeometry(465 - 20 - 12, 8, 20, 20);
    connect(Image1, &ui::ClickImage::clicked, this, &TAboutForm::Image1Click);

    Panel28 = new TPanel(this, RoundedTag, TitleColour);
    Panel28->setObjectName("Panel28");
    Panel28->setGeometry(8, 49, 465, 154);

    Panel2 = new TPanel(Panel28, RoundedTag, IconPanelColour);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(14, 14, 82, 74);
    ProgramIcon = new QLabel(Panel2);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setPixmap(ProgramIconPixmap());
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setGeometry(5, 3, 72, 68);

    AppNameLabel = MakeLabel(Panel28, "AppNameLabel", {}, 110, 14, 345, 18, true, 10);
    AppVersionLabel = MakeLabel(Panel28, "AppVersionLabel", {}, 110, 34, 345, 18);
    WebLabel = MakeLabel(Panel28, "WebLabel", WebAddress, 110, 58, 250, 16);
    WebLabel->setToolTip(WebAddress);
    MailLabel = MakeLabel(Panel28, "MailLabel", MailAddress, 110, 76, 250, 16);
    // WebLabelClick opens the tooltip text, so the tooltip is the link's target. The mail label's
    // target therefore carries the mailto: prefix, while its visible text does not.
    MailLabel->setToolTip(QString("mailto:") + MailAddress);
    for (QLabel* l : {WebLabel, MailLabel}) {
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    CopyLabel = MakeLabel(Panel28, "CopyLabel", "Copyright (C) Zorcab Acoustics. All rights reserved.", 14, 100, 440, 16,
                          false, 8);

    CheckUpdatesButton = new QPushButton("Check for updates", Panel28);
    CheckUpdatesButton->setObjectName("CheckUpdatesButton");
    CheckUpdatesButton->setGeometry(245, 120, 125, 25);
    // With autoDefault off, pressing Enter triggers OKButton, which is the default button, rather
    // than this one.
    CheckUpdatesButton->setAutoDefault(false);
    connect(CheckUpdatesButton, &QPushButton::clicked, this, &TAboutForm::CheckUpdatesButtonClick);
    OKButton = new QPushButton("OK", Panel28);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(378, 120, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // FormCreate is called last because it writes to AppNameLabel and AppVersionLabel, which must
    // already exist.
    FormCreate();
}

void TAboutForm::FormCreate() {
    AppNameLabel->setText("Redoviz Uvoviz - Updater for ZELK Cabinets");
    AppVersionLabel->setText(QString::fromLatin1(("Version " + ownVersionText_).c_str()));
}

void TAboutForm::ShowModal() {
    // Modality is set before show() so that it applies to this showing. There is no exec(), so
    // this returns at once.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void TAboutForm::CheckUpdatesButtonClick() {
    // An empty callback is skipped. The box closes whether or not the callback ran.
    if (actualizaSoftware_) actualizaSoftware_();
    close();
}

void TAboutForm::Image1Click() { close(); }

void TAboutForm::WebLabelClick(QLabel* sender) {
    if (!sender) return;
    shell::OpenDocument(sender->toolTip().toStdString());
}

void TAboutForm::Panel1MouseDown(const QPoint& cursor) {
    // This records the window position and the global cursor position at the press. Moves are
    // offsets from both.
    dragFormPos_ = pos();
    dragCursor_ = cursor;
    dragging_ = true;
}

void TAboutForm::Panel1MouseMove(const QPoint& cursor) {
    // Example: a window at (100,100) pressed at (300,120), with the cursor now at (310,125), moves
    // to (110,105).
    if (dragging_) move(dragFormPos_ + (cursor - dragCursor_));
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        auto* w = static_cast<QWidget*>(watched);
        // A click counts only when the release lands inside the label, so pressing and then
        // dragging off the label cancels it.
        const bool inside = w->rect().contains(me->position().toPoint());
        if ((watched == WebLabel || watched == MailLabel) && inside) {
            WebLabelClick(static_cast<QLabel*>(watched));
            return true;
        }
        // Any release on Panel1 ends the drag, even one outside its rectangle.
        if (watched == Panel1) dragging_ = false;
    } else if (watched == Panel1 && type == QEvent::MouseButtonPress) {
        // Global coordinates are used because Panel1 itself moves with the window, so its local
        // coordinates would shift under the cursor.
        Panel1MouseDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    } else if (watched == Panel1 && type == QEvent::MouseMove) {
        // The box follows the cursor while the left button is held.
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->buttons() & Qt::LeftButton) Panel1MouseMove(me->globalPosition().toPoint());
        else dragging_ = false;
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    MakeKeyColourTransparent(this, TColorToQColor(clPurple));
}

void TAboutForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The key colour is applied again on each resize while visible. A resize while hidden is
    // covered by the next showEvent.
    if (isVisible()) MakeKeyColourTransparent(this, TColorToQColor(clPurple));
}

}  // namespace tavrel
