#pragma once
// One of the programs as a process of its own on the test's X display, driven from outside as a user
// drives it (scripts/ui-driver.py: the accessibility bus finds and reads the controls, XTest presses
// them). The test runs under xvfb-run and dbus-run-session (add_unit_test's DRIVEN).
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Eventually.h"

namespace testsupport {

class DrivenProgram {
public:
    // folder (ending with '/') is the test's own: the program's temp folder (Tavrel's log), its
    // empty working folder, its settings (config/), and the driver's screenshots and output. steps
    // follow the road's own arguments (the "steps" road: the program's name, then its steps).
    DrivenProgram(const std::string& exe, const std::string& road, const std::string& folder,
                  const std::string& device, const std::vector<std::string>& steps = {})
        : folder_(folder) {
        for (const char* b : {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"})
            if (QFile::exists(b)) bus_.start(b, {"--launch-immediately"});
        // A program started before the accessibility bus answers never shows on it, and the driver
        // finds nothing: on a loaded machine the launcher takes its time.
        AccessibilityBusAnswers();
        QDir().mkpath(Q(folder + "work"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");  // the display's own (xcb), not the tests' offscreen one
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("QT_ACCESSIBILITY", "1");
        env.insert("FTD2XX_DEVICES", Q(device));
        env.insert("TMPDIR", Q(folder).chopped(1));
        env.insert("XDG_CONFIG_HOME", Q(folder + "config"));  // no update server
        // The end signals reach the program with their default action, whatever this runner's shell
        // gave them (a background job's SIGINT is ignored, and children inherit that).
        for (int s : {SIGTERM, SIGHUP, SIGINT}) signal(s, SIG_DFL);
        program_.setProcessEnvironment(env);
        program_.setWorkingDirectory(Q(folder + "work"));
        program_.setProcessChannelMode(QProcess::MergedChannels);
        program_.setStandardOutputFile(Q(folder + "program.txt"));
        program_.start(Q(exe), {});
        driver_.setProcessChannelMode(QProcess::MergedChannels);
        driver_.setStandardOutputFile(Q(folder + "driver.txt"));
        QStringList args{UI_DRIVER, Q(road), Q(folder + "shots"), Q(folder + "Zorcabupdate.log")};
        for (const std::string& step : steps) args << Q(step);
        driver_.start("/usr/bin/python3", args);
    }
    ~DrivenProgram() {
        for (QProcess* p : {&driver_, &program_, &bus_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }
    DrivenProgram(const DrivenProgram&) = delete;
    DrivenProgram& operator=(const DrivenProgram&) = delete;

    // The driver still goes through its road.
    bool Driving() const { return driver_.state() != QProcess::NotRunning; }
    bool Started(int ms = 10000) { return program_.waitForStarted(ms) && driver_.waitForStarted(ms); }
    qint64 Pid() const { return program_.processId(); }
    bool Running() const { return program_.state() == QProcess::Running; }
    // The driver has gone through its road: 0 when the road reached its end.
    int DriverResult(int ms) {
        if (!driver_.waitForFinished(ms)) return -1;
        return driver_.exitStatus() == QProcess::NormalExit ? driver_.exitCode() : -1;
    }
    // The program ended by itself within ms, with exit status 0 (not killed by a signal).
    bool EndedCleanly(int ms) {
        if (program_.state() != QProcess::NotRunning && !program_.waitForFinished(ms)) return false;
        return program_.exitStatus() == QProcess::NormalExit && program_.exitCode() == 0;
    }
    std::string ExitText() const {
        if (program_.state() != QProcess::NotRunning) return "still running";
        return program_.exitStatus() == QProcess::CrashExit ? "ended by a signal"
                                                             : "exit status " + std::to_string(program_.exitCode());
    }
    // The driver has printed this line (the steps road's "READY" once its steps are taken).
    bool DriverSaid(const std::string& line) const {
        const std::string out = Read("driver.txt");
        size_t at = 0;
        while ((at = out.find(line, at)) != std::string::npos) {
            const bool starts = at == 0 || out[at - 1] == '\n';
            const size_t end = at + line.size();
            if (starts && (end == out.size() || out[end] == '\n')) return true;
            at = end;
        }
        return false;
    }
    // What the driver and the program printed, for a failure's message.
    std::string Output() const { return "driver:\n" + Read("driver.txt") + "program:\n" + Read("program.txt"); }

private:
    static QString Q(const std::string& s) { return QString::fromStdString(s); }
    // Asks the session bus for the accessibility bus's address until it gives one, bounded by the clock.
    static bool AccessibilityBusAnswers() {
        return Eventually([] {
            QProcess ask;
            ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"});
            if (ask.waitForFinished(30000) && ask.exitCode() == 0 && ask.readAll().contains("unix:")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        });
    }
    std::string Read(const std::string& name) const {
        QFile f(Q(folder_ + name));
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    std::string folder_;
    QProcess bus_, program_, driver_;
};

}  // namespace testsupport
