#include "kormund/Acercade.h"

namespace kormund {

TAcercadeForm::TAcercadeForm(const TAppVerInfo* appVerInfo, QWidget* parent) : QDialog(parent), AppVerInfo1_(appVerInfo) {
    setObjectName("AcercadeForm");
    resize(409, 297);
}
void TAcercadeForm::FormActivate() {}
void TAcercadeForm::webClick() {}
void TAcercadeForm::mailClick() {}
void TAcercadeForm::webMouseMove(int, int) {}
void TAcercadeForm::mailMouseMove(int, int) {}
void TAcercadeForm::CerrarIconClick() { close(); }
bool TAcercadeForm::event(QEvent* e) { return QDialog::event(e); }
bool TAcercadeForm::eventFilter(QObject* w, QEvent* e) { return QDialog::eventFilter(w, e); }

}  // namespace kormund
