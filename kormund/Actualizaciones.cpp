/*
 * Builds the frameless update-progress dialog: a 0-100 gauge starting empty, a white status line,
 * and a Cancel button that rejects the dialog. paintEvent supplies the dark gradient behind them,
 * and Timer1 is only created and given its interval here.
 */
#include "kormund/Actualizaciones.h"

#include "ui/Widgets.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace kormund {

TActualizacionesForm::TActualizacionesForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ActualizacionesForm");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(441, 63);
    ProgressBar = new ui::Gauge(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setGeometry(10, 34, 330, 18);
    ProgressBar->SetMaxValue(100);
    ProgressBar->SetProgress(0);
    InfoLabel = new QLabel("No Connected", this);
    InfoLabel->setObjectName("InfoLabel");
    InfoLabel->setGeometry(10, 8, 420, 20);
    QPalette pal = InfoLabel->palette();
    // White text, so it reads against the dark gradient painted in paintEvent.
    pal.setColor(QPalette::WindowText, Qt::white);
    InfoLabel->setPalette(pal);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(350, 30, 80, 25);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Not started here; the 4000 ms interval takes effect once something starts it.
    Timer1->setInterval(4000);
}

void TActualizacionesForm::paintEvent(QPaintEvent*) {
    // The background picture.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(52, 60, 82));
    g.setColorAt(1, QColor(22, 26, 36));
    p.fillRect(rect(), g);
    p.setPen(QColor(120, 130, 160));
    // Shrinking the rectangle by one pixel keeps the outline's right and bottom edges inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kormund
