#include "kormund/SystemInfo.h"

#include <QLineEdit>

namespace kormund {

TSystemInfoForm::TSystemInfoForm(QLineEdit* mainSystemName, QWidget* parent) : QDialog(parent), MainSystemName_(mainSystemName) {
    setObjectName("SystemInfoForm");
    resize(464, 297);
    SystemName = new QLineEdit(this);
    SystemName->setObjectName("SystemName");
}
void TSystemInfoForm::FormCreate() {}
void TSystemInfoForm::SystemNameChange() {}
void TSystemInfoForm::CerrarIconClick() { close(); }
void TSystemInfoForm::Image1MouseDown(int, int) {}
void TSystemInfoForm::Image1MouseMove(int, int) {}
void TSystemInfoForm::Image1MouseUp() {}
bool TSystemInfoForm::eventFilter(QObject* w, QEvent* e) { return QDialog::eventFilter(w, e); }
void TSystemInfoForm::LimitComments() {}

}  // namespace kormund
