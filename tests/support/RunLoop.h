#pragma once
// Runs the application's loop until the program ends it; false when a guard had to end it after
// guardMs (so that a program that never ends fails its test instead of hanging it).
#include <QCoreApplication>
#include <QTimer>

namespace testsupport {

inline bool RunUntilTheProgramEnds(int guardMs) {
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        QCoreApplication::exit(1);
    });
    guard.start(guardMs);
    const int rc = QCoreApplication::exec();
    return !guardFired && rc == 0;
}

}  // namespace testsupport
