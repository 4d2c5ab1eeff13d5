/*
 * Declares the library updater window: a QWidget with public pointers to its child widgets, public
 * slots named after the widgets they serve, and a reference to the Program whose Library state it
 * mirrors.
 */
#pragma once
// TLoadAllMemForm: the library updater window ("Library Maker").
#include <QWidget>

#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {
class ClickImage;
class Gauge;
class WindowDrag;
}  // namespace ui

namespace kormund {

struct Program;

class TLoadAllMemForm : public QWidget {
    Q_OBJECT
public:
    // p must outlive the window, which keeps only a reference to it.
    explicit TLoadAllMemForm(Program& p, QWidget* parent = nullptr);
    // Copies Library state into the widgets; call it after that state changes.
    void Sync();
    // The drag state shared by the borderless windows.
    void SetWindowDrag(ui::WindowDrag* drag);

    QComboBox* ComboBox1;
    std::array<QLineEdit*, 13> Edits{};  // Edit1 .. Edit13
    QLineEdit* Edit40;
    QFrame* SendPanel;
    QPushButton* Send1;
    ui::Gauge *ProgressBar, *TotalProgress;
    QLabel* Info;
    QPlainTextEdit* Memo1;
    QLabel* ConnectedL;
    // Clear1B, OpenLibraryB and BitBtn1 are created hidden.
    QPushButton *ConnectB, *ResetDSP, *UpdateDSP, *Clear1B, *OpenLibraryB, *LoadDirectoryB, *MakeLibraryB,
        *BitBtn1;
    ui::ClickImage *Image1, *LOGOImage, *MinimizarIcon, *CerrarIcon;
    QLineEdit* Password_Edit;
    QPlainTextEdit* Memo2;
    QLabel* Panel11;
    QFrame* Panel1;
    QLabel *web, *mail;
    QWidget* Image2;  // background picture: drags the window

public slots:
    void FormCreate();
    void FormActivate();
    void ComboBox1Change(int index);
    void OpenLibraryBClick();
    void Send1Click();
    void MakeLibraryBClick();
    void LoadDirectoryBClick();
    void Clear1BClick();
    void UpdateDSPClick();
    void ResetDSPClick();
    void ConnectBClick();
    void Image1Click();
    void webClick();
    void mailClick();
    void LOGOImageClick();
    void Password_EditKeyDown(int key);
    void MinimizarIconClick();
    void CerrarIconClick();
    void BitBtn1Click();

protected:
    // Filters the password field and the two link labels.
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Runs FormActivate whenever the window is activated.
    bool event(QEvent* e) override;

private:
    Program& p_;
};

}  // namespace kormund
