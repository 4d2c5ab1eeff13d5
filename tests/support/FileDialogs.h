#pragma once
// Answers the next real file dialog as a user does: goes to a folder and types into the name field.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace testsupport {

// `typed` is what the name field gets: a name, or several names each in quotes.
inline void AnswerFileDialog(const QString& folder, const QString& typed) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, folder, typed] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d || !d->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            d->setDirectory(folder);
            auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            edit->setText(typed);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
            return;
        }
    });
    timer->start();
}

}  // namespace testsupport
