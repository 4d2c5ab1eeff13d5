/*
 * The updater's frameless main window: it builds its panels, drawn images, buttons, labels and
 * gauge, wires their clicks to handlers, and is the view that the update road and the web check
 * draw on. FormCreate loads the model list, the version, the service code and the USB settings.
 * ConnectButtonClick probes the board and picks a model, ModelComboBoxChange loads that model's
 * library and shows the update controls, and UpdateButtonClick hands the window's choices to the
 * road under a RoadHold. The flags Terminating and RoadBusy are shared by most handlers, which
 * refuse while either is set, and OwnWindowWatch keeps the window's own boxes from starting a web
 * check again.
 */
#include "tavrel/Xelb24Update.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <utility>

#include "shell/Shell.h"
#include "tavrel/MainUnit.h"
#include "tavrel/PresetLibrary.h"
#include "tavrel/PresetPayload.h"
#include "tavrel/RkPanel.h"
#include "tavrel/UpdateRoad.h"
#include "ui/Dialogs.h"
#include "ui/Quit.h"
#include "ui/Text.h"

namespace tavrel {

namespace {

QString Q(const std::string& s) { return ui::ToQt(s); }
std::string S(const QString& s) { return ui::FromQt(s); }

// Each entry becomes one line of the instructions memo, appended in this order; the empty entry
// gives a blank line.
constexpr const char* Instructions[] = {
    "This software updates FIRMWARE, memory PRESETS and ",
    "DSP  program with the latest version",
    "",
    "     1.- Power On your cabinet",
    "     2.- Wait at least 5 seconds until the soft start has finished",
    "     3.- Connect your USB.",
    "     4.- Wait for the USB Drivers Auto-Installation.",
    "     5.- Press USB button to connect.",
    "     6.- Carry out the following instructions.",
};

QFont BoldFont(const char* family, int points) {
    QFont f(family, points);
    f.setBold(true);
    return f;
}

// Index 0 draws a green disc with a white tick and any other index draws a dark disc with a grey
// ring; TImageList keeps both, 0 meaning done and 1 pending.
QPixmap DrawIcon(int index) {
    QPixmap pm(30, 30);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (index == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 170, 80));
        p.drawEllipse(QRectF(2, 2, 26, 26));
        QPen tick(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(8.5, 15.5);
        path.lineTo(13, 20);
        path.lineTo(21.5, 10.5);
        p.drawPath(path);
    } else {
        p.setPen(QPen(QColor(150, 150, 160), 2.5));
        p.setBrush(QColor(60, 60, 70));
        p.drawEllipse(QRectF(3, 3, 24, 24));
    }
    return pm;
}

// 32 by 32, the size of Image1's geometry: a dark rounded square holding a sky-blue ring.
QPixmap DrawLogo() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(TColorToQColor(clSkyBlue), 2));
    p.setBrush(QColor(30, 36, 50));
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
    p.setBrush(TColorToQColor(clSkyBlue));
    p.drawEllipse(QRectF(9, 9, 14, 14));
    p.setBrush(QColor(30, 36, 50));
    p.drawEllipse(QRectF(13, 13, 6, 6));
    return pm;
}

// A 22 by 22 grey disc with the glyph centred in bold white; the help and close images pass "?"
// and U+00D7.
QPixmap DrawGlyph(const QString& glyph) {
    QPixmap pm(22, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 96, 112));
    p.drawEllipse(QRectF(1, 1, 20, 20));
    p.setPen(Qt::white);
    p.setFont(BoldFont("Arial", 10));
    p.drawText(QRect(0, 0, 22, 22), Qt::AlignCenter, glyph);
    return pm;
}

// 28 by 32 to match PDFImage's geometry: a white page with a red band lettered "PDF".
QPixmap DrawPdfIcon() {
    QPixmap pm(28, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 21, 29));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 30, 30));
    p.drawRect(QRectF(3.5, 17, 21, 9));
    p.setPen(Qt::white);
    p.setFont(BoldFont("Arial", 6));
    p.drawText(QRect(3, 17, 22, 9), Qt::AlignCenter, "PDF");
    return pm;
}

// Notes each box or window of the program (dialogs and windows, not tool tips or pop-ups) that
// shows or is activated while the main window is up.
class OwnWindowWatch : public QObject {
public:
    // Parented to the main window, so it is deleted with it; installed on the application, so it
    // sees the events of every object, not only the window's children.
    OwnWindowWatch(QWidget* main, bool& seen) : QObject(main), main_(main), seen_(seen) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Always returns false, so every event still reaches its target; the filter only takes note.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() == QEvent::Show || e->type() == QEvent::WindowActivate) && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            // Only top-level widgets of Dialog or Window type other than the main window count,
            // and only while the main window is visible, so boxes shown during start-up, before
            // the window appears, leave the flag clear.
            if (w != main_ && w->isWindow() && (type == Qt::Dialog || type == Qt::Window) && main_->isVisible())
                seen_ = true;
        }
        return false;
    }

private:
    QWidget* main_;
    bool& seen_;
};

}  // namespace

namespace {

// Screen readers and UI automation reach an image as a push button: its hint is its name, and its
// press action clicks it.
class TImageAccessible : public QAccessibleWidget {
public:
    // Reported with the Button role, so that assistive tools offer a press action for the image.
    explicit TImageAccessible(TImage* image) : QAccessibleWidget(image, QAccessible::Button) {}
    // The name falls back to the tool tip when no accessible name is set; Image1 has the name
    // "Logo", the click images have only their hints.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return widget()->accessibleName().isEmpty() ? widget()->toolTip() : widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Pressing through accessibility emits clicked only while the image is enabled, the same rule
    // the mouse release keeps.
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled()) emit static_cast<TImage*>(widget())->clicked();
    }
};

// Matched on the class name Qt passes as the key; any other class gets nullptr, so Qt goes on to
// its other factories.
QAccessibleInterface* TImageAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(TImage::staticMetaObject.className()) && object->isWidgetType())
        return new TImageAccessible(static_cast<TImage*>(object));
    return nullptr;
}

}  // namespace

// Held by every handler that talks to the cabinet and waits while the window lives (the update, the
// service buttons): a quit asked meanwhile waits for the hold's end (an end signal, once a byte has
// gone to the cabinet), and every control that would start another transfer or change the run's
// choices is disabled (each handler also refuses while it is held) and set back as it was afterwards.
class TMainForm::RoadHold {
public:
    // The enabled state of each control is saved in Inert's order and read back by the same index
    // in the destructor, so both depend on Inert returning the same six controls in the same
    // order. road_ is built before this body and destroyed after the destructor's body, so it
    // spans the whole time RoadBusy is set.
    explicit RoadHold(TMainForm& f) : f_(f) {
        f_.RoadBusy = true;
        for (QWidget* w : Inert()) {
            wasEnabled_.push_back(w->isEnabled());
            w->setEnabled(false);
        }
    }
    ~RoadHold() {
        const auto inert = Inert();
        for (size_t i = 0; i < inert.size(); ++i) inert[i]->setEnabled(wasEnabled_[i]);
        f_.RoadBusy = false;
    }
    // A copy would restore the controls and clear RoadBusy a second time, possibly while the first
    // hold is still alive.
    RoadHold(const RoadHold&) = delete;
    RoadHold& operator=(const RoadHold&) = delete;

private:
    std::array<QWidget*, 6> Inert() const {
        return {f_.ConnectButton,  f_.ModelComboBox,         f_.UpdateButton,
                f_.TestUSBButton, f_.EnableDSPEngineButton, f_.OverWriteCheckBox};
    }
    TMainForm& f_;
    ui::RoadScope road_;
    std::vector<bool> wasEnabled_;
};

// The function-local static runs its initialiser only once, so the accessibility factory is
// installed when the first TImage is constructed and never again.
TImage::TImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    static const bool installed = (QAccessible::installFactory(TImageAccessibleFactory), true);
    (void)installed;
}

// A click needs a left-button release inside the image while it is enabled; releasing after
// dragging off the image gives no click.
void TImage::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
}

// The pixmap is drawn at the top-left corner at its own size, leaving out QLabel's own painting.
void TImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, pixmap());
}

// The order sets the meaning of the indices Draw takes: 0 the ticked icon, 1 the pending one.
TImageList::TImageList() { images_ = {DrawIcon(0), DrawIcon(1)}; }

void TImageList::Draw(TImage* target, int index) const { target->setPixmap(Image(index)); }

// BuildControls must run first, since FormCreate draws into the images, retitles Label1 and may
// call Image1Click, which shows the service buttons; the watch is attached before FormCreate so it
// is in place before any box appears.
TMainForm::TMainForm(D2XXUnit& usb, UpdateLog& log, PresetLibraryUnit& library, PayloadUnit& payload,
                     TavrelEnvironment env, QWidget* parent)
    : QWidget(parent), usb_(usb), log_(log), library_(library), payload_(payload), env_(std::move(env)) {
    BuildControls();
    new OwnWindowWatch(this, ownWindowShown_);
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildControls() {
    setObjectName("MainForm");
    setWindowTitle("Redoviz Uvoviz 2012");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(435, 660);
    // Centred on the primary screen's available area; with no screen the window keeps its default
    // position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto panel = [](QWidget* parent, const char* name, uint32_t colour, QRect geometry) {
        auto* p = new TPanel(parent, RoundedTag, colour);
        p->setObjectName(name);
        p->setGeometry(geometry);
        return p;
    };
    auto image = [](QWidget* parent, const char* name, QRect geometry) {
        auto* i = new TImage(parent);
        i->setObjectName(name);
        i->setGeometry(geometry);
        return i;
    };
    auto clickImage = [](QWidget* parent, const char* name, QRect geometry, const QPixmap& picture, const char* hint) {
        auto* i = new ui::ClickImage(parent);
        i->setObjectName(name);
        i->setGeometry(geometry);
        i->SetPicture(picture);
        i->SetHandCursor(true);
        i->setToolTip(hint);
        return i;
    };
    auto label = [](QWidget* parent, const char* name, const char* text, QRect geometry, uint32_t colour) {
        auto* l = new QLabel(Q(text), parent);
        l->setObjectName(name);
        l->setGeometry(geometry);
        l->setFont(BoldFont("Arial", 9));
        l->setAttribute(Qt::WA_TranslucentBackground);
        SetFontColour(l, colour);
        return l;
    };
    auto button = [](QWidget* parent, const char* name, const char* text, QRect geometry) {
        auto* b = new QPushButton(Q(text), parent);
        b->setObjectName(name);
        b->setGeometry(geometry);
        return b;
    };
    // Read-only, frameless, with no scroll bars and no wrapping: the lines given are shown exactly
    // as split, and any text beyond the box is cut off.
    auto memo = [](QWidget* parent, const char* name, QRect geometry) {
        auto* m = new QPlainTextEdit(parent);
        m->setObjectName(name);
        m->setGeometry(geometry);
        m->setReadOnly(true);
        m->setFrameShape(QFrame::NoFrame);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        return m;
    };

    // Title bar.
    Panel1 = panel(this, "Panel1", TitleColour, {5, 5, 425, 44});
    Image1 = image(Panel1, "Image1", {10, 6, 32, 32});
    Image1->setPixmap(DrawLogo());
    Image1->setAccessibleName("Logo");
    Label1 = label(Panel1, "Label1", "Redoviz Uvoviz v2.0", {52, 8, 280, 28}, clSkyBlue);
    Label1->setFont(BoldFont("Arial", 12));
    HelpImage = clickImage(Panel1, "HelpImage", {364, 11, 22, 22}, DrawGlyph("?"), "About");
    CloseAppImage = clickImage(Panel1, "CloseAppImage", {393, 11, 22, 22}, DrawGlyph(QString(QChar(0xD7))), "Close");
    // The window has no system title bar, so presses and moves on the title panel and on the two
    // widgets covering it are filtered here to drag the window.
    for (QWidget* w : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Image1)})
        w->installEventFilter(this);

    // Body.
    Panel89 = panel(this, "Panel89", TitleColour, {5, 54, 425, 601});

    Panel6 = panel(Panel89, "Panel6", BodyColour, {10, 10, 405, 222});
    InstruccionesMemo = memo(Panel6, "InstruccionesMemo", {14, 14, 380, 160});
    InstruccionesMemo->setFont(QFont("Tahoma", 9));
    InstruccionesMemo->setStyleSheet(
        QString("QPlainTextEdit { background: %1; color: %2; }")
            .arg(TColorToQColor(BodyColour).name(), TColorToQColor(clSkyBlue).name()));
    for (const char* line : Instructions) InstruccionesMemo->appendPlainText(Q(line));
    TestUSBButton = button(Panel6, "TestUSBButton", "Test USB", {14, 182, 120, 28});
    EnableDSPEngineButton = button(Panel6, "EnableDSPEngineButton", "Enable DSP Engine", {144, 182, 150, 28});
    // The service buttons stay hidden until Image1Click turns service mode on.
    TestUSBButton->hide();
    EnableDSPEngineButton->hide();

    Panel2 = panel(Panel89, "Panel2", BodyColour, {10, 242, 405, 349});
    ConnectImage = image(Panel2, "ConnectImage", {16, 18, 29, 29});
    ConnectButton = button(Panel2, "ConnectButton", "Connect to CABINET", {56, 17, 210, 31});
    SelectCabinetImage = image(Panel2, "SelectCabinetImage", {16, 62, 29, 29});
    SelectCabinetImage->hide();
    ModelComboBox = new QComboBox(Panel2);
    ModelComboBox->setObjectName("ModelComboBox");
    ModelComboBox->setGeometry(56, 63, 210, 28);
    ModelComboBox->setMaxVisibleItems(20);
    // Styles whose list pops up as a menu ignore the row limit; a scrolling list honours it.
    ModelComboBox->setStyleSheet("QComboBox { combobox-popup: 0; }");
    ModelComboBox->setMinimumContentsLength(20);
    ModelComboBox->hide();
    PDFImage = clickImage(Panel2, "PDFImage", {282, 60, 28, 32}, DrawPdfIcon(), "Press to view information about presets");
    PDFImage->hide();
    WarningMemo = memo(Panel2, "WarningMemo", {56, 102, 330, 40});
    WarningMemo->setStyleSheet("QPlainTextEdit { background: white; color: black; }");
    WarningMemo->appendPlainText("WARNING!!! Updating FIRMWARE may damage ");
    WarningMemo->appendPlainText("your cabinet if not finished correctly ");
    WarningMemo->hide();
    OverWriteCheckBox = new QCheckBox("Overwrite Firmware", Panel2);
    OverWriteCheckBox->setObjectName("OverWriteCheckBox");
    OverWriteCheckBox->setGeometry(56, 148, 200, 22);
    // Checked at start, matching UpdateRequest's default of Overwrite = true; the box is only
    // shown in service mode.
    OverWriteCheckBox->setChecked(true);
    // Greyed while a run holds it, as the buttons are.
    OverWriteCheckBox->setStyleSheet(QString("QCheckBox { color: %1; } QCheckBox:disabled { color: %2; }")
                                         .arg(TColorToQColor(clSkyBlue).name(), QColor(140, 140, 150).name()));
    OverWriteCheckBox->hide();
    UpdateImage = image(Panel2, "UpdateImage", {16, 176, 29, 29});
    UpdateImage->hide();
    UpdateButton = button(Panel2, "UpdateButton", "UPDATE!!!", {56, 175, 210, 31});
    UpdateButton->hide();
    // The three step labels start silver and hidden; ShowStep reveals them and EndStep recolours
    // them teal or red.
    UpdateFWLabel = label(Panel2, "UpdateFWLabel", "Updating Firmware...", {56, 214, 330, 20}, clSilver);
    WaitLabel = label(Panel2, "WaitLabel", "Waiting for initialization...", {56, 236, 330, 20}, clSilver);
    UpdateMemLabel = label(Panel2, "UpdateMemLabel", "Updating memories...", {56, 258, 330, 20}, clSilver);
    for (QLabel* l : {UpdateFWLabel, WaitLabel, UpdateMemLabel}) l->hide();
    InfoLabel = label(Panel2, "InfoLabel", "", {16, 284, 375, 18}, clSkyBlue);
    InfoLabel->hide();
    ProgressBarGauge = new ui::Gauge(Panel2);
    ProgressBarGauge->setObjectName("ProgressBarGauge");
    ProgressBarGauge->setGeometry(16, 304, 375, 18);
    ProgressBarGauge->SetMaxValue(100);
    ProgressBarGauge->SetProgress(0);
    ProgressBarGauge->hide();
    SpeedDLLabel = label(Panel2, "SpeedDLLabel", "", {16, 324, 375, 18}, clSkyBlue);
    SpeedDLLabel->hide();

    connect(CloseAppImage, &ui::ClickImage::clicked, this, &TMainForm::CloseAppImageClick);
    connect(HelpImage, &ui::ClickImage::clicked, this, &TMainForm::HelpImageClick);
    connect(PDFImage, &ui::ClickImage::clicked, this, &TMainForm::PDFImageClick);
    connect(Image1, &TImage::clicked, this, &TMainForm::Image1Click);
    connect(ConnectButton, &QPushButton::clicked, this, &TMainForm::ConnectButtonClick);
    // activated fires only on a choice made by the user, not on setCurrentIndex, which is why
    // ConnectButtonClick calls ModelComboBoxChange itself after selecting a model.
    connect(ModelComboBox, &QComboBox::activated, this, &TMainForm::ModelComboBoxChange);
    connect(UpdateButton, &QPushButton::clicked, this, &TMainForm::UpdateButtonClick);
    connect(TestUSBButton, &QPushButton::clicked, this, &TMainForm::TestUSBButtonClick);
    connect(EnableDSPEngineButton, &QPushButton::clicked, this, &TMainForm::EnableDSPEngineButtonClick);

    MakeKeyColourTransparent(this, TColorToQColor(clPurple));
    // The key colour is the form's alone: controls keep the usual frame colours.
    QPalette usual = QGuiApplication::palette();
    usual.setColor(QPalette::Window, usual.color(QPalette::Window));  // set, so not inherited
    for (TPanel* p : {Panel1, Panel89}) p->setPalette(usual);
}

void TMainForm::SetFontColour(QLabel* label, uint32_t colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, TColorToQColor(colour));
    label->setPalette(pal);
}

// Packs the colour with red in the low byte, green in the next and blue in the third: pure red
// gives 0x0000FF and pure blue 0xFF0000.
uint32_t TMainForm::FontColour(const QLabel* label) {
    const QColor c = label->palette().color(QPalette::WindowText);
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

// ---------------------------------------------------------------------------------------------
// Start-up and the small handlers.

void TMainForm::FormCreate() {
    // The list is loaded first; on failure the window asks to end and returns before any other
    // start-up step.
    if (!LoadModelList()) {
        // Without its model list the window cannot choose a cabinet.
        ErrorBox("I/O error: cannot read " + ui::FileName(env_.ProgramFolder + ModelListFile));
        CloseAppImageClick();
        return;
    }
    OwnVersionText = GetExeVersion(env_.ExePath);
    // Kept as four numbers, which go into each UpdateRequest as OwnVersion.
    OwnVersion = VersionDigits(OwnVersionText);
    const QDate today = QDate::currentDate();
    // Computed once from the current year and month, so the code stays the one of the month the
    // program started in.
    ServiceAccessCode = ServiceCodeFor(today.year(), today.month());
    ServiceMode = false;
    RecoveryMode = false;
    usb_.DeviceVersion[0] = 0;
    // All three markers start on the pending icon.
    ImageList.Draw(ConnectImage, 1);
    ImageList.Draw(SelectCabinetImage, 1);
    ImageList.Draw(UpdateImage, 1);
    usb_.UsbBaudRate = 115200;
    usb_.UsbDataBits = 8;
    usb_.UsbStopBits = 0;
    usb_.UsbParity = 0;
    usb_.UsbFlowControl = 0;
    usb_.UsbEventCharEnabled = 0;
    usb_.UsbErrorCharEnabled = 0;
    // The old log is deleted before the title line, so each start begins a fresh log.
    log_.DeleteLog();
    const std::string title = "Dazezad Ezedadu v" + OwnVersionText;
    log_.WriteLog(title);
    Label1->setText(Q(title));

    const std::string switchFile = env_.ProgramFolder + ServiceSwitchFile;
    // An unreadable switch file gives an error box and leaves service mode off; a file that turns
    // it on sets ServiceMode first, so Image1Click skips the click count and the prompt and shows
    // the service buttons at once.
    auto on = SwitchFileTurnsOn(switchFile);
    if (!on) {
        ErrorBox("I/O error: cannot read " + switchFile);
    } else if (*on) {
        ServiceMode = true;
        Image1Click();
    }
}

bool TMainForm::LoadModelList() {
    const auto lines = ReadModelListFile(env_.ProgramFolder + ModelListFile);
    // Only an unreadable file fails; an empty one still yields a list with the placeholder.
    if (!lines) return false;
    ShowModelList(*lines);
    return true;
}

void TMainForm::ShowModelList(const std::vector<std::string>& lines) {
    ModelLineCount = int32_t(lines.size());
    ModelNames.assign(size_t(ModelLineCount) + 1, std::string());
    for (int32_t k = 1; k <= ModelLineCount; ++k) ModelNames[size_t(k)] = lines[size_t(k - 1)];
    ModelComboBox->clear();
    for (int32_t k = 1; k <= ModelLineCount; ++k) ModelComboBox->addItem(Q(ModelNames[size_t(k)]));
    if (ModelComboBox->count() > 0) {
        ModelComboBox->setItemText(0, "Select Cabinet");
    } else {
        ModelComboBox->addItem("Select Cabinet");  // an empty file still offers the placeholder
    }
    ModelComboBox->setCurrentIndex(0);
}

bool TMainForm::event(QEvent* e) {
    // Every activation of the window runs FormActivate before the usual handling.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

void TMainForm::FormActivate() {
    // Closing a box of ours (the check's own question among them) gives the window its turn back.
    if (std::exchange(ownWindowShown_, false)) return;
    ActualizaSoftware();
}

void TMainForm::ActualizaSoftware() {
    // A check inside an update would take over the progress line and gauge, and ask over the run.
    if (Terminating || RoadBusy) return;
    // With no callback set, activation checks nothing.
    if (env_.ActualizaSoftware) env_.ActualizaSoftware();
}

void TMainForm::CloseAppImageClick() {
    // Set before Terminate is called, so any handler reached during termination already refuses.
    Terminating = true;
    if (env_.Terminate) env_.Terminate();
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // The close request is ignored and routed through the same ending as the close image.
    e->ignore();
    CloseAppImageClick();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Panel1 || watched == Label1 || watched == Image1) {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
                Panel1MouseDown(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
                break;
            case QEvent::MouseMove: {
                auto* me = static_cast<QMouseEvent*>(e);
                Panel1MouseMove(me->globalPosition().toPoint(), me->buttons() & Qt::LeftButton);
                break;
            }
            case QEvent::MouseButtonRelease:
                // The drag ends only once no left button is still held.
                if (!(static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton)) dragging_ = false;
                break;
            default: break;
        }
    }
    // The filter consumes nothing: the title widgets still get every event, so a press and release
    // on the logo both start a drag and count as a click.
    return QWidget::eventFilter(watched, e);
}

// Any button starts the drag; the window follows the cursor while the left one is held.
void TMainForm::Panel1MouseDown(const QPoint& cursor) {
    // The window's position and the cursor's screen position are kept together as the drag's
    // origin.
    dragOrigin_ = pos();
    dragStart_ = cursor;
    dragging_ = true;
}

void TMainForm::Panel1MouseMove(const QPoint& cursor, bool leftHeld) {
    // The window moves by the cursor's offset from the press: a window at (100,100) pressed at
    // (150,120) moves to (120,110) when the cursor reaches (170,130).
    if (dragging_ && leftHeld) move(dragOrigin_ + (cursor - dragStart_));
}

void TMainForm::HelpImageClick() {
    if (env_.ShowAbout) env_.ShowAbout();
}

// PdfFileName is set only when a model is chosen, and PDFImage is shown only then.
void TMainForm::PDFImageClick() { shell::OpenDocument(env_.ProgramFolder + PdfFileName); }

void TMainForm::Image1Click() {
    // Its prompt would hold a running road still until answered: the logo counts no click meanwhile.
    if (RoadBusy) return;
    ++ServiceClickCount;
    // Outside service mode only the twentieth click goes on to the prompt; the count keeps
    // growing, so the clicks after it never match again.
    if (ServiceClickCount != 20 && !ServiceMode) return;
    // The logo is disabled once the prompt is reached, so it counts no further clicks; one answer
    // is asked per start, and in service mode the logo cannot turn the mode off.
    Image1->setEnabled(false);
    std::string answer;
    if (!ServiceMode) ui::InputQuery("Backdoor", "Backdoor", answer);
    if (ServiceMode || answer == ServiceAccessCode) {
        ServiceMode = true;
        Panel1->SetColor(clMaroon);
        TestUSBButton->show();
        EnableDSPEngineButton->show();
    } else {
        ServiceMode = false;
        Panel1->SetColor(TitleColour);
        TestUSBButton->hide();
        EnableDSPEngineButton->hide();
    }
}

// ---------------------------------------------------------------------------------------------
// What the long routines show.

void TMainForm::SetInfoText(const std::string& text) { InfoLabel->setText(Q(text)); }
void TMainForm::SetGaugeMax(int max) { ProgressBarGauge->SetMaxValue(max); }
void TMainForm::SetGaugeProgress(int progress) { ProgressBarGauge->SetProgress(progress); }
void TMainForm::RepaintInfo() { InfoLabel->repaint(); }
void TMainForm::SetSpeedText(const std::string& text) { SpeedDLLabel->setText(Q(text)); }

// Also used by the web check, so it shows or hides the same three controls for both.
void TMainForm::SetDownloadControlsVisible(bool visible) {
    ProgressBarGauge->setVisible(visible);
    InfoLabel->setVisible(visible);
    SpeedDLLabel->setVisible(visible);
}

// ---------------------------------------------------------------------------------------------
// The update road.

int TMainForm::ModelIndex() const { return ModelComboBox->currentIndex(); }
std::string TMainForm::ModelText() const { return S(ModelComboBox->currentText()); }

// An end signal closes its boxes as cancelled; once it has come no further step is taken.
void TMainForm::ConnectButtonClick() {
    if (Terminating || RoadBusy) return;
    InfoLabel->clear();
    log_.WriteLog("Searching devices");
    // Short time-outs for the search and the probe; the service buttons use 1000.
    usb_.UsbReadTimeout = 100;
    usb_.UsbWriteTimeout = 100;
    usb_.UsbDeviceCount();
    if (ui::Ending()) return;
    // Two or more devices are refused and none gives a warning; only exactly one goes on.
    if (usb_.UsbDevicesFound >= 2) {
        WarningBox("Only one cabinet must be connected to USB");
        return;
    }
    if (usb_.UsbDevicesFound == 0) {
        WarningBox("Error: Cabinet nor detected");
        return;
    }

    log_.WriteLog("Configuration for Xebl-22");
    // The older board is probed at 57600; a false result sends the user to the other program,
    // starts it beside this one and ends this one.
    usb_.UsbBaudRate = 57600;
    const bool newer = usb_.ProbeOlderBoard();
    if (ui::Ending()) return;
    if (!newer) {
        log_.WriteLog("The cabinet is a Xelb-22 DSP model.");
        ui::Beep(ui::BeepKind::Warning);
        InfoBox("This is an older DSP model. Now it will open the previous version of Dazezad Ezedadu");
        if (ui::Ending()) return;
        shell::StartProgramBeside("kormund");
        CloseAppImageClick();
        return;
    }

    log_.WriteLog("The cabinet isn't Xelb-22");
    log_.WriteLog("Configuration for Xebl-24");
    // Back to 115200 for newer boards; CabinetConnect returns true on failure, and even then the
    // window goes on, in recovery mode, so a model can be chosen by hand.
    usb_.UsbBaudRate = 115200;
    const bool failed = usb_.CabinetConnect(0);
    if (ui::Ending()) return;
    if (failed) {
        log_.WriteLog("Connection with cabinet failed, impossible to detect model, entering recovery mode");
        RecoveryMode = true;
    }

    ShowConnected();
    // The id is rebased in place on the USB unit; a result k from 1 to ModelLineCount - 1 is a
    // real combo index, while anything else, a failed connect included, leaves the placeholder and
    // manual choice.
    usb_.CabinetModelId -= ModelIdBase;
    const int32_t k = usb_.CabinetModelId;
    if (k >= 1 && k <= ModelLineCount - 1) {
        ModelComboBox->setCurrentIndex(k);
        // The list stays editable only in service mode or for model 16.
        ModelComboBox->setEnabled(ServiceMode || k == 16);
        // Called directly, since setting the index does not emit activated.
        ModelComboBoxChange();
        log_.WriteLog("Device Model : " + ModelText());
    } else {
        log_.WriteLog("Device Model : None. Manual mode enabled");
    }
}

void TMainForm::ShowConnected() {
    ImageList.Draw(ConnectImage, 0);
    ModelComboBox->show();
    SelectCabinetImage->show();
    // EndStep appends " OK" or " ERROR" to the current text, so each connect resets the texts, and
    // the colours below, before a new run.
    UpdateFWLabel->setText("Updating Firmware...");
    SetFontColour(UpdateFWLabel, clSilver);
    UpdateFWLabel->hide();
    WaitLabel->setText("Waiting for initialization.");
    WaitLabel->hide();
    UpdateMemLabel->setText("Updating memories...");
    UpdateMemLabel->hide();
    // Teal from an earlier run would read as done.
    SetFontColour(WaitLabel, clSilver);
    SetFontColour(UpdateMemLabel, clSilver);
}

void TMainForm::ModelComboBoxChange() {
    // A run keeps the library of the model it started with.
    if (Terminating || RoadBusy) return;
    // The old marker is cleared before the new one is drawn.
    SelectCabinetImage->Clear();
    if (ModelIndex() != 0) {
        ImageList.Draw(SelectCabinetImage, 0);
        UpdateButton->show();
        UpdateImage->show();
        UpdateButton->setEnabled(true);
        WarningMemo->show();
        ProgressBarGauge->show();
        InfoLabel->show();
        // After a model is chosen, reconnecting is possible only in service mode.
        ConnectButton->setEnabled(ServiceMode);
        if (ServiceMode) OverWriteCheckBox->show();
        PDFImage->show();
        // The model's name names its files as the file system spells them.
        LibraryFileName = ui::PathFromQt(ModelComboBox->currentText()) + ".cablibzor";
        PdfFileName = ui::PathFromQt(ModelComboBox->currentText()) + ".pdf";
        // A true result from loading the library ends the program.
        if (library_.LoadPresetLibrary(LibraryFileName)) CloseAppImageClick();
    } else {
        ImageList.Draw(SelectCabinetImage, 1);
        UpdateButton->hide();
        UpdateImage->hide();
        UpdateButton->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{WarningMemo, ProgressBarGauge, InfoLabel, UpdateFWLabel,
                                                          WaitLabel, UpdateMemLabel})
            w->hide();
        ConnectButton->setEnabled(true);
        OverWriteCheckBox->hide();
        PDFImage->hide();
    }
}

void TMainForm::UpdateButtonClick() {
    // A disabled button is refused too, as is a window with no road attached.
    if (Terminating || RoadBusy || !UpdateButton->isEnabled() || !Road) return;
    // One run at a time, with the model it started with, through every Delay of it. Afterwards the
    // update button stays disabled until the model list changes, the list is enabled only in service
    // mode and the connect button is as it was.
    const bool connectEnabled = ConnectButton->isEnabled();
    {
        RoadHold hold(*this);
        // A library that cannot be used returns from inside the block: the hold restores every
        // control and the update button stays enabled for another try.
        if (!Road->LibraryUsable(LibraryFileName)) return;
        UpdateRequest request;
        request.ModelIndex = ModelIndex();
        // Also kept on the form; the file is the model's firmware name inside the program folder.
        FirmwareHexFile = env_.ProgramFolder + FirmwareFileName(request.ModelIndex);
        request.FirmwareHexFile = FirmwareHexFile;
        request.Overwrite = OverWriteCheckBox->isChecked();
        request.RecoveryMode = RecoveryMode;
        request.OwnVersion = OwnVersion;
        // Runs to its end here while the hold is alive; controls are restored only when the block
        // closes.
        Road->Run(request);
    }
    // These run after the hold has restored the controls, so they override what it put back.
    UpdateButton->setEnabled(false);
    ModelComboBox->setEnabled(ServiceMode);
    ConnectButton->setEnabled(connectEnabled || ServiceMode);
}

// What the update road shows.

QLabel* TMainForm::StepLabel(UpdateStep step) const {
    switch (step) {
        case UpdateStep::Firmware: return UpdateFWLabel;
        case UpdateStep::Wait: return WaitLabel;
        case UpdateStep::Memories: return UpdateMemLabel;
    }
    // Reached only for a value outside the three named steps.
    return UpdateFWLabel;
}

void TMainForm::ShowStep(UpdateStep step) { StepLabel(step)->show(); }

void TMainForm::EndStep(UpdateStep step, bool ok) {
    QLabel* label = StepLabel(step);
    label->setText(label->text() + (ok ? " OK" : " ERROR"));
    SetFontColour(label, ok ? clTeal : clRed);
    // Only a successful memory step ticks the update marker.
    if (step == UpdateStep::Memories && ok) {
        UpdateImage->Clear();
        ImageList.Draw(UpdateImage, 0);
    }
}

void TMainForm::EndProgram() { CloseAppImageClick(); }

bool TMainForm::InServiceMode() const { return ServiceMode; }

void TMainForm::ResetForNextCabinet() {
    for (QWidget* w : std::initializer_list<QWidget*>{UpdateButton, UpdateFWLabel, WaitLabel, UpdateMemLabel,
                                                      ModelComboBox, WarningMemo, SelectCabinetImage, UpdateImage,
                                                      OverWriteCheckBox, ProgressBarGauge, PDFImage})
        w->hide();
    for (QLabel* l : {UpdateFWLabel, WaitLabel, UpdateMemLabel}) SetFontColour(l, clSilver);
    // The connect marker is left as it is; only the connect button is enabled for the next
    // cabinet.
    ConnectButton->setEnabled(true);
}

// The service buttons hold the window while they talk to the cabinet; their box comes after it, so
// that an end signal while it is up ends the program as at any other box.
void TMainForm::TestUSBButtonClick() {
    if (Terminating || RoadBusy) return;
    enum { Several, None, Silent, Answered } found;
    {
        RoadHold hold(*this);
        usb_.UsbReadTimeout = 1000;
        usb_.UsbWriteTimeout = 1000;
        usb_.UsbDeviceCount();
        // CabinetConnect is tried only when exactly one device is found; a true result means the
        // cabinet did not answer.
        found = usb_.UsbDevicesFound >= 2 ? Several
                : usb_.UsbDevicesFound == 0 ? None
                : usb_.CabinetConnect(0) ? Silent
                                         : Answered;
    }
    // Checked after the hold has ended, so no box is shown once an end signal has come.
    if (ui::Ending()) return;
    if (found == Several) {
        WarningBox("Only one cabinet must be connected to USB");
        return;
    }
    // Every result but several devices beeps; no device and a silent cabinet both show the same
    // error.
    ui::Beep(ui::BeepKind::Warning);
    if (found == Answered) {
        InfoBox("USB OK");
    } else {
        ErrorBox("Error: Cabinet nor detected");
    }
}

void TMainForm::EnableDSPEngineButtonClick() {
    if (Terminating || RoadBusy) return;
    bool failed;
    {
        RoadHold hold(*this);
        // The settings a connect leaves: pressed before any connect, the device would still be at its
        // own (another baud rate, no time-outs). A failed open is reported by the command below.
        if (usb_.UsbOpen(0) == FT_OK) {
            usb_.UsbReadTimeout = usb_.UsbWriteTimeout = 1000;
            usb_.Configure(1000, 1000, 16);
        }
        // The payload's first byte is cleared before the command is sent with it.
        payload_.PresetPayload[0] = 0;
        failed = usb_.CabinetCommand(0, cmdNormalFunction, 0, 0, true, payload_.PresetPayload);
        // The wait comes only after a successful send and stays inside the hold, so no other
        // transfer can start during it.
        if (!failed) Delay(500);
    }
    if (ui::Ending()) return;
    if (failed) {
        ErrorBox("ERROR sending Normal Function command");
    } else {
        InfoBox("Please disconnect (main supply) and reconnect the cabinet to complete the process.");
    }
}

}  // namespace tavrel
