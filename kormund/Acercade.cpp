#include "kormund/Acercade.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "kormund/controls/AppVerInfo.h"
#include "shell/Shell.h"
#include "ui/Widgets.h"
#include "ui/Text.h"

namespace kormund {

// Draws an 18x18 dark red square on a transparent pixmap, crossed by two white 2-pixel lines from
// (5,5) to (13,13) and from (13,5) to (5,13).
QPixmap CerrarPixmap() {
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(150, 30, 30));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(0, 0, 18, 18));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(5, 5), QPointF(13, 13));
    p.drawLine(QPointF(13, 5), QPointF(5, 13));
    return pm;
}

ui::ClickImage* CerrarButton(QWidget* parent) {
    auto* b = new ui::ClickImage(parent);
    b->setObjectName("CerrarIcon");
    b->SetPicture(CerrarPixmap());
    b->SetHandCursor(true);
    b->setToolTip("Close");
    return b;
}

namespace {
// Returns a named label at absolute coordinates; the parent owns it through Qt's parent.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    return l;
}
}  // namespace

// AppVerInfo1_ may be null: FormActivate then shows only "Build ".
TAcercadeForm::TAcercadeForm(const TAppVerInfo* appVerInfo, QWidget* parent)
    : QDialog(parent), AppVerInfo1_(appVerInfo) {
    setObjectName("AcercadeForm");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(409, 297);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(32, 36, 48));
    pal.setColor(QPalette::WindowText, QColor(220, 224, 235));
    setPalette(pal);
    setAutoFillBackground(true);

    VersionLabel = Label(this, "VersionLabel", {}, 20, 20, 300, 24);
    QFont big = VersionLabel->font();
    big.setPointSize(14);
    big.setBold(true);
    VersionLabel->setFont(big);
    BuildLabel = Label(this, "BuildLabel", {}, 20, 48, 300, 18);
    WebCaption = Label(this, "WebCaption", "web : ", 20, 80, 50, 18);
    web = Label(this, "web", WebAddress, 70, 80, 250, 18);
    MailCaption = Label(this, "MailCaption", "mail :", 20, 100, 50, 18);
    mail = Label(this, "mail", MailAddress, 70, 100, 250, 18);
    for (QLabel* l : {web, mail}) {
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        // Mouse tracking lets MouseMove reach the filter with no button held, so the hand cursor
        // follows the pointer.
        l->setMouseTracking(true);
        l->installEventFilter(this);
    }
    Copyright_Label = Label(this, "Copyright_Label", {}, 20, 250, 370, 16);
    All_rigths_Label = Label(this, "All_rigths_Label", {}, 20, 268, 370, 16);
    InfoMemo = new QPlainTextEdit(this);
    InfoMemo->setObjectName("InfoMemo");
    InfoMemo->setReadOnly(true);
    InfoMemo->setGeometry(20, 128, 370, 112);
    InfoMemo->setPlainText(QString("Xelb 22 processor board\nDeveloped by Zorcab Acoustics\n") + WebAddress + "\n" +
                           MailAddress);
    CerrarIcon = CerrarButton(this);
    // x = 409 - 18 - 8 = 383 puts the icon 8 pixels from the right edge, matching its 8-pixel top
    // offset.
    CerrarIcon->setGeometry(409 - 18 - 8, 8, 18, 18);
    connect(CerrarIcon, &ui::ClickImage::clicked, this, &TAcercadeForm::CerrarIconClick);
    Boton_OK = new QPushButton("OK", this);
    Boton_OK->setObjectName("Boton_OK");
    Boton_OK->setGeometry(320, 20, 70, 25);
    Boton_OK->setVisible(false);
    connect(Boton_OK, &QPushButton::clicked, this, &QDialog::accept);
}

void TAcercadeForm::FormActivate() {
    setWindowTitle("About Xelb 22 V 2.0  -  Zelk");
    VersionLabel->setText("Xelb 22 V 2.0");
    const std::string build = "Build " + (AppVerInfo1_ ? AppVerInfo1_->FileVersion() : std::string());
    BuildLabel->setText(ui::ToQt(build));
    Copyright_Label->setText(CopyrightText);
    All_rigths_Label->setText(AllRightsText);
}

void TAcercadeForm::webClick() { shell::OpenDocument(WebAddress); }

void TAcercadeForm::mailClick() { shell::OpenDocument(std::string("mailto:") + MailAddress); }

namespace {
void HandCursorInside(QWidget* label, int x, int y, int margin) {
    // The bounds are strict: with margin 5 on the 250-wide web label, x counts as inside only from
    // 6 to 244.
    const bool inside = x > margin && x < label->width() - margin && y > margin && y < label->height() - margin;
    // Restoring before each set keeps this function from stacking override cursors: after any
    // move, at most one hand cursor it pushed is active.
    QApplication::restoreOverrideCursor();
    if (inside) QApplication::setOverrideCursor(Qt::PointingHandCursor);
}
}  // namespace

void TAcercadeForm::webMouseMove(int x, int y) { HandCursorInside(web, x, y, 5); }

void TAcercadeForm::mailMouseMove(int x, int y) { HandCursorInside(mail, x, y, 3); }

void TAcercadeForm::CerrarIconClick() {
    // Restored first, so that a hand cursor pushed over a label does not outlast the dialog.
    QApplication::restoreOverrideCursor();
    close();
}

bool TAcercadeForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

bool TAcercadeForm::eventFilter(QObject* watched, QEvent* event) {
    // A release on the web or mail label opens the address and is consumed (true); releases
    // elsewhere go to QDialog.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == web) webClick();
        else if (watched == mail) mailClick();
        else return QDialog::eventFilter(watched, event);
        return true;
    }
    // Moves and leaves are not consumed: after the cursor is updated they fall through to QDialog.
    if (event->type() == QEvent::MouseMove) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (watched == web) webMouseMove(p.x(), p.y());
        else if (watched == mail) mailMouseMove(p.x(), p.y());
    } else if (event->type() == QEvent::Leave && (watched == web || watched == mail)) {
        QApplication::restoreOverrideCursor();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kormund
