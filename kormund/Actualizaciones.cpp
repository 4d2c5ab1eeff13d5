#include "kormund/Actualizaciones.h"

namespace kormund {

TActualizacionesForm::TActualizacionesForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ActualizacionesForm");
    resize(441, 63);
}
void TActualizacionesForm::paintEvent(QPaintEvent* e) { QDialog::paintEvent(e); }

}  // namespace kormund
