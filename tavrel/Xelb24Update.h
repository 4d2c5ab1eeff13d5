#pragma once
// Tavrel's main window: the connect, model and update steps, the service mode, and what the long
// routines show while they run.
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tavrel/D2XXUnit.h"
#include "tavrel/UpdateLog.h"
#include "tavrel/UpdateRoad.h"
#include "tavrel/WebUpdate.h"
#include "ui/Widgets.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace tavrel {

class TPanel;
class PresetLibraryUnit;
class PayloadUnit;

// The class library's colours used by the window (0x00BBGGRR).
constexpr uint32_t clMaroon = 0x000080;
constexpr uint32_t clSilver = 0xC0C0C0;
constexpr uint32_t clTeal = 0x808000;
constexpr uint32_t clRed = 0x0000FF;
constexpr uint32_t clWhite = 0xFFFFFF;
constexpr uint32_t clSkyBlue = 0xF0CAA6;
constexpr uint32_t TitleColour = 3943462;  // 0x3C2C26
constexpr uint32_t BodyColour = 5589835;   // 0x554B4B

// An image control: shows a picture; the logo also counts clicks and drags the window.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    void Clear() { setPixmap(QPixmap()); }
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The picture looks the same whether the image takes clicks or not.
    void paintEvent(QPaintEvent* event) override;
};

// The window's icons: 0 marks a step done, 1 a step open.
class TImageList {
public:
    TImageList();
    // Draws image index at (0, 0) into target.
    void Draw(TImage* target, int index) const;
    const QPixmap& Image(int index) const { return images_.at(size_t(index)); }
    int Count() const { return int(images_.size()); }
private:
    std::vector<QPixmap> images_;
};

// Where the program's files are and how it ends; the program block fills it, tests point it at
// their own folders.
struct TavrelEnvironment {
    std::string ProgramFolder;  // with a trailing separator: model list, firmware, libraries, PDFs
    std::string ExePath;        // our own executable, for its version
    std::string TempFolder;     // with a trailing separator: the update log
    // The application's terminate request; takes effect when the running handler has returned.
    std::function<void()> Terminate;
    // The web version check of each activation.
    std::function<void()> ActualizaSoftware;
    // Shows the about box modally.
    std::function<void()> ShowAbout;
};

class TMainForm : public QWidget, public WebUpdateView, public UpdateRoadView {
    Q_OBJECT
public:
    TMainForm(D2XXUnit& usb, UpdateLog& log, PresetLibraryUnit& library, PayloadUnit& payload,
              TavrelEnvironment env, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Set by the program block once the update road (which shows its progress here) exists.
    UpdateRoad* Road = nullptr;

    // Module state of the main unit.
    std::string OwnVersionText;
    std::array<int32_t, 4> OwnVersion{};
    std::string ServiceAccessCode;
    bool ServiceMode = false;
    int32_t ServiceClickCount = 0;
    bool RecoveryMode = false;
    std::vector<std::string> ModelNames;
    int32_t ModelLineCount = 0;
    std::string PdfFileName;
    std::string LibraryFileName;
    std::string FirmwareHexFile;
    // Set once the program was asked to end; handlers then do nothing more.
    bool Terminating = false;
    // An update or a service button's command runs: their waits let other handlers run, and none of
    // those may start another transfer meanwhile.
    bool RoadBusy = false;

    // Controls.
    TPanel* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    TImage* Image1 = nullptr;
    ui::ClickImage* CloseAppImage = nullptr;
    ui::ClickImage* HelpImage = nullptr;
    TPanel* Panel89 = nullptr;
    TPanel* Panel6 = nullptr;
    QPlainTextEdit* InstruccionesMemo = nullptr;
    QPushButton* TestUSBButton = nullptr;
    QPushButton* EnableDSPEngineButton = nullptr;
    TPanel* Panel2 = nullptr;
    QPushButton* ConnectButton = nullptr;
    QComboBox* ModelComboBox = nullptr;
    TImage* ConnectImage = nullptr;
    TImage* SelectCabinetImage = nullptr;
    TImage* UpdateImage = nullptr;
    TImageList ImageList;
    ui::ClickImage* PDFImage = nullptr;
    QPlainTextEdit* WarningMemo = nullptr;
    QCheckBox* OverWriteCheckBox = nullptr;
    QPushButton* UpdateButton = nullptr;
    QLabel* UpdateFWLabel = nullptr;
    QLabel* WaitLabel = nullptr;
    QLabel* UpdateMemLabel = nullptr;
    QLabel* InfoLabel = nullptr;
    ui::Gauge* ProgressBarGauge = nullptr;
    QLabel* SpeedDLLabel = nullptr;

    // Loads the model list into ModelNames and the list; false when the file cannot be read.
    bool LoadModelList();
    // The lines of a model list into ModelNames and the list.
    void ShowModelList(const std::vector<std::string>& lines);
    // Text colour of a label (class library colour).
    static void SetFontColour(QLabel* label, uint32_t colour);
    static uint32_t FontColour(const QLabel* label);

    // ProgressView and WebUpdateView.
    void SetInfoText(const std::string& text) override;
    void SetGaugeMax(int max) override;
    void SetGaugeProgress(int progress) override;
    void RepaintInfo() override;
    void SetSpeedText(const std::string& text) override;
    void SetDownloadControlsVisible(bool visible) override;
    // UpdateRoadView.
    void ShowStep(UpdateStep step) override;
    void EndStep(UpdateStep step, bool ok) override;
    void EndProgram() override;
    bool InServiceMode() const override;
    void ResetForNextCabinet() override;

public slots:
    void FormCreate();
    void FormActivate();
    void ActualizaSoftware();
    void CloseAppImageClick() override;
    void Panel1MouseDown(const QPoint& cursor);
    void Panel1MouseMove(const QPoint& cursor, bool leftHeld);
    void HelpImageClick();
    void PDFImageClick();
    void Image1Click();
    void ConnectButtonClick();
    void ModelComboBoxChange();
    void UpdateButtonClick();
    void TestUSBButtonClick();
    void EnableDSPEngineButtonClick();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // The window manager's close asks the program to end, as the close image does; the window stays
    // until the program ends, so a running update keeps its window and boxes.
    void closeEvent(QCloseEvent* e) override;

private:
    class RoadHold;
    void BuildControls();
    QLabel* StepLabel(UpdateStep step) const;
    // The connect's window: the connect step done, the model list and the update's labels ready.
    void ShowConnected();
    // Selected item of the model list (0 = "Select Cabinet").
    int ModelIndex() const;
    std::string ModelText() const;

    D2XXUnit& usb_;
    UpdateLog& log_;
    PresetLibraryUnit& library_;
    PayloadUnit& payload_;
    TavrelEnvironment env_;
    // The title drag, by events: a loop of its own would hold a running road still.
    bool dragging_ = false;
    QPoint dragOrigin_, dragStart_;
    // One of our own boxes or windows showed since the last activation: the next activation is the
    // window getting its turn back, not the user coming back to the program.
    bool ownWindowShown_ = false;
};

}  // namespace tavrel
