#pragma once
// The "System Info" window: the preset name, kept equal to the hidden main form's SystemName, and
// three descriptive fields.
//
// Mirror: this window's SystemNameChange copies its SystemName into the main form's edit given at
// construction (or SetMainSystemName); the main form's own SystemNameChange does
//     systemInfoForm->SystemName->setText(mainSystemName->text());
// Setting an edit to the text it holds raises no change, so the mirroring stops after one round.
#include <QDialog>

#include "kormund/FormDrag.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ui {
class ClickImage;
}

namespace kormund {

class TSystemInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TSystemInfoForm(QLineEdit* mainSystemName = nullptr, QWidget* parent = nullptr);
    void SetMainSystemName(QLineEdit* mainSystemName) { MainSystemName_ = mainSystemName; }
    // The program's shared drag state (the window keeps its own until given one).
    void SetDragState(FormDragState* state) { drag_ = state ? state : &ownDrag_; }

    QWidget* Panel7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* SystemName = nullptr;
    QLineEdit* ProjectName = nullptr;
    QLineEdit* EngineerLabel = nullptr;
    QPlainTextEdit* Comments = nullptr;
    ui::ClickImage* CerrarIcon = nullptr;

    static constexpr int CommentsMaxLength = 200;

public slots:
    void FormCreate();
    void SystemNameChange();
    void CerrarIconClick();
    // The shared drag handlers; no component of this window is bound to them.
    void Image1MouseDown(int cursorX, int cursorY);
    void Image1MouseMove(int cursorX, int cursorY);
    void Image1MouseUp();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LimitComments();
    QLineEdit* MainSystemName_ = nullptr;
    FormDragState ownDrag_;
    FormDragState* drag_ = &ownDrag_;
};

}  // namespace kormund
