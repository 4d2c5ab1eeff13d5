// The windows a transaction writes, as its TransferView.
#include <algorithm>

#include "kormund/LinkAdapters.h"
#include "kormund/LoadAllMemfr.h"
#include "kormund/Main.h"
#include "kormund/WSerial_Interface.h"
#include "kormund/WindowPump.h"
#include "ui/Dialogs.h"

namespace kormund {

void ProgramView::Info(const std::string& text) { library_.SetInfo(text); }
// Copies the library window's current info text into the status window.
void ProgramView::CopyInfo() { status_.SetInfo(library_.Info); }
void ProgramView::ComLabel(const std::string& text) { status_.Info_Com_Label = text; }

// Refreshes at once so the change reaches the widgets without waiting for a pump.
void ProgramView::ShowStatus() {
    status_.Visible = true;
    windows_.Refresh();
}

void ProgramView::CloseStatus() {
    status_.Visible = false;
    windows_.Refresh();
}

// The pass count is handed on unchanged; how many passes are made is up to the window pump.
void ProgramView::Pump(int passes) { windows_.Pump(passes); }
void ProgramView::Refresh() { windows_.Refresh(); }
void ProgramView::SetProgressMax(int max) { library_.ProgressBar.MaxValue = max; }
int ProgramView::ProgressMax() const { return library_.ProgressBar.MaxValue; }
void ProgramView::SetProgress(int progress) { library_.ProgressBar.Progress = progress; }
void ProgramView::AddProgress(int step) { library_.ProgressBar.Progress += step; }
void ProgramView::AddTotalProgress(int step) { library_.TotalProgress.Progress += step; }
std::string ProgramView::MemoryText() const { return main_.NProgramSpin.Text(); }

// A number outside the spin's range lands on the nearer bound: MaxValue + 5 becomes MaxValue.
void ProgramView::SetMemoryNumber(int memory) {
    auto& s = main_.NProgramSpin;
    s.Value = std::clamp(memory, s.MinValue, s.MaxValue);
}

void ProgramView::ShowMessage(const std::string& text) { ui::ShowMessage(text); }

// Shown as an information dialog with only a Yes button; the answer is not used.
void ProgramView::ShowProtected(const std::string& text) {
    ui::MessageDlg(text, ui::MsgType::Information, ui::Buttons::Yes);
}

}  // namespace kormund
