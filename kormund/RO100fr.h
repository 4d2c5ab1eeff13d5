/*
 * Declares the Ethernet module window. It owns the RO100Unit it shows and redraws it with Sync
 * whenever the unit asks for a refresh. Its slots run the kormund handlers on that unit.
 */
#pragma once
// The Ethernet module window (caption "ETHERNET").
#include <QWidget>

#include "kormund/RO100.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QGroupBox;
class QLineEdit;
class QListWidget;

namespace kormund {

class TRealEdit;

class TEM100Form : public QWidget {
    Q_OBJECT
public:
    explicit TEM100Form(Program& p, QWidget* parent = nullptr);
    ~TEM100Form() override;

    // Code that changes the unit directly should call Sync, or the unit's Refresh, so that the
    // widgets show the change.
    RO100Unit& Unit() { return u_; }
    void Sync();
    // Its commands are disabled while a job runs.
    void ShowJobs();

    QComboBox* ModelComboBox = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr;
    QLabel* StatusB = nullptr;
    QPushButton *ScanB = nullptr, *ConnectB = nullptr, *IdentifyButton1 = nullptr;
    QPushButton *ChangeIP = nullptr, *ChangeName = nullptr;
    QProgressBar* ScanProgress = nullptr;
    QComboBox* ProcessorBox = nullptr;
    QGroupBox* ManagementGroup = nullptr;
    TRealEdit *IP01 = nullptr, *IP02 = nullptr, *IP03 = nullptr, *IP04 = nullptr;
    QLineEdit* HostEdit = nullptr;
    QListWidget* IPList = nullptr;
    QLabel *Image1 = nullptr, *MinimizarIcon = nullptr, *CerrarIcon = nullptr;

public slots:
    void ModelComboBoxChange();
    void ScanBClick();
    void ProcessorBoxClick();
    // Has an empty body, and the constructor connects no signal to it.
    void ProcessorBoxDropDown() {}
    void ChangeIPClick();
    void ChangeNameClick();
    void IdentifyButton1Click();
    void ConnectBClick();
    void MinimizarIconClick();
    void CerrarIconClick();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    Program& p_;
    RO100Unit u_;
    // True while Sync writes the widgets, so their change signals leave the unit alone.
    bool syncing_ = false;
    // The cursor's offset from the window's origin at the press that started a drag.
    QPoint dragOffset_;
    bool dragging_ = false;
};

}  // namespace kormund
