#pragma once
// TMainMenu: the hidden editor main form. Created at start-up, never shown; its controls mirror the
// shared components of MainUnit and its handlers call the unit routines of Main.
#include <QPixmap>
#include <QWidget>

#include <vector>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ui {
class ClickImage;
}  // namespace ui

namespace kormund {

struct Program;
class TRealEdit;

class TMainMenu : public QWidget {
    Q_OBJECT
public:
    explicit TMainMenu(Program& p, QWidget* parent = nullptr);
    void Sync();

    QLabel* InfoLabel;
    QLineEdit* SystemName;
    QSpinBox* NProgramSpin;
    QPushButton *ReadButton, *WriteButton, *ChangeButton, *UpdateDSP, *ResetDSP, *UnblockB, *BlockB,
        *PasswordB, *OnlyChangeProgB, *EthernetB, *CopyAllMem, *LoadAllMemB, *SystemInfoB,
        *AcercadeButton, *ConnectButton, *NewButton, *OpenButton, *SaveButton;
    QLabel* Label9;
    ui::ClickImage *CerrarIcon, *MinimizarIcon;
    QWidget* Panel4;  // hidden: the keyboard-lock and password buttons
    // Hidden controls.
    QSpinBox* SpinEdit1;
    QPushButton *SpeedButton1, *ShowCoeffButton, *ReportButton;
    TRealEdit *RealEdit1, *RealEdit2;
    QLineEdit* edit1;
    QWidget *Panel5, *Panel6;
    // Signal generator.
    QWidget* Generator;
    TRealEdit* FrecToneEdit;
    QRadioButton *ToneB, *WhiteB, *PinkB;
    // Pictures 0 and 1 of the real-time indicator; one picture per route state.
    std::vector<QPixmap> ImageList1, ImageList2;
    QPixmap RealTimeGlyph;
    QFileDialog *OpenDialog1, *SaveDialog1;

public slots:
    // Device and window commands.
    void ReadButtonClick();
    void WriteButtonClick();
    void ChangeButtonClick();
    void BlockBClick();
    void UnblockBClick();
    void PasswordBClick();
    void OnlyChangeProgBClick();
    void UpdateDSPClick();
    void ResetDSPClick();
    void CopyAllMemClick();
    void ConnectButtonClick();
    void LoadAllMemBClick();
    void SystemInfoClick();
    void AcercadeButtonClick();
    void EthernetBClick();
    void CerrarIconClick();
    void MinimizarIconClick();
    void SystemNameChange();
    void Label9Click();
    void FormActivate();

    // Editing commands: they act on the parameter model.
    void NewButtonClick();
    void OpenButtonClick();
    void SaveButtonClick();
    void Peq1Btnclick();
    void Gain1Btnclick();
    void Delay1Btnclick();
    void Xover1Btnclick();
    void Dynamic1Btnclick();
    void DynPeak1BtnClick();
    void LoudnessB1click();
    void FinalResponseClick();
    void xygraph1Click();
    void ShowCoeffButtonClick();
    void CopyOutsBClick();
    void RealTimeBClick();
    // The sender's Tag is the output.
    void Route1BClick();
    void SpinEdit1Change();
    void SpeedButton1Click();
    // The sender's Tag is the signal kind.
    void ToneBClick();
    void FrecToneEditKeyDown(int key);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Program& p_;
    bool syncing_ = false;
};

}  // namespace kormund
