#include "tavrel/About.h"

#include <QLabel>
#include <QPushButton>
#include <utility>

#include "tavrel/RkPanel.h"

namespace tavrel {

TAboutForm::TAboutForm(std::string ownVersionText, std::function<void()> actualizaSoftware, QWidget* parent)
    : QDialog(parent), ownVersionText_(std::move(ownVersionText)), actualizaSoftware_(std::move(actualizaSoftware)) {
    setObjectName("AboutForm");
    resize(484, 215);
    FormCreate();
}

void TAboutForm::FormCreate() {}
void TAboutForm::CheckUpdatesButtonClick() {}
void TAboutForm::Image1Click() { close(); }
void TAboutForm::WebLabelClick(QLabel*) {}
void TAboutForm::Panel1MouseDown() {}
bool TAboutForm::eventFilter(QObject* watched, QEvent* event) { return QDialog::eventFilter(watched, event); }
void TAboutForm::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

}  // namespace tavrel
