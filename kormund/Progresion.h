#pragma once
// TProgresionForm ("Opening Sarvik File"): the stages of loading a setup file; and SetupWindows, the
// view through which the setup-file routines reach the program's windows.
#include <QWidget>

#include <memory>

#include "kormund/OpenSave.h"

class QLabel;
class QProgressBar;

namespace kormund {

struct Program;
class TSystemInfoForm;

class TProgresionForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgresionForm(QWidget* parent = nullptr);
    void Sync(const ProgresionState& s);

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QLabel* InfoL;
    QLabel* Label2;  // "Loading...", not used
};

class SetupWindows : public SetupView {
public:
    // mainForm: the hidden main form (its caption); systemInfo: the system-info window; owner: the
    // window whose imports the progress window shows (the library window).
    SetupWindows(Program& p, QWidget* mainForm, TSystemInfoForm* systemInfo, QWidget* owner = nullptr);
    ~SetupWindows() override;

    void ProgressChanged(const ProgresionState& s) override;
    void ReadSystemInfo(SystemInfoTexts& t) override;
    void WriteSystemInfo(const SystemInfoTexts& t) override;
    void MainCaptionChanged(const std::string& caption) override;
    bool RunOpenSetupDialog(std::string& fileName) override;
    bool RunSaveSetupDialog(std::string& fileName) override;

    std::unique_ptr<TProgresionForm> ProgresionForm;

private:
    bool RunFormDialog(const char* name, std::string& fileName);
    Program& p_;
    QWidget* mainForm_;
    TSystemInfoForm* systemInfo_;
    QWidget* owner_;
};

}  // namespace kormund
