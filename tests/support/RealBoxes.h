#pragma once
// Real message boxes as the user meets them: each box that comes up is read (its text as the label
// holds it), grabbed to a PNG in $BOX_SHOTS when that is set, and closed with its default button.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

namespace testsupport {

class RealBoxes {
public:
    QStringList texts;  // each box's text, in order

    explicit RealBoxes(QString shotName = QStringLiteral("box")) : shotName_(std::move(shotName)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start();
    }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("testsupportSeen").toBool()) return;
        box->setProperty("testsupportSeen", true);
        const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        texts.push_back(label ? label->text() : box->text());
        if (const char* folder = std::getenv("BOX_SHOTS"))
            box->grab().save(QDir(QString::fromLocal8Bit(folder))
                                 .filePath(shotName_ + "-" + QString::number(texts.size()) + ".png"));
        if (QPushButton* b = box->defaultButton())
            b->click();
        else
            box->done(0);
    }

    QString shotName_;
    QTimer timer_;
};

}  // namespace testsupport
