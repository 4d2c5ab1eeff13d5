#pragma once
// Progress window of the web update: background picture, gauge, one line of text, Cancel.
#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace ui {
class Gauge;
}

namespace kormund {

class TActualizacionesForm : public QDialog {
    Q_OBJECT
public:
    explicit TActualizacionesForm(QWidget* parent = nullptr);

    ui::Gauge* ProgressBar = nullptr;
    QLabel* InfoLabel = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kormund
