// One Tavrel at a time: a second one started while the first runs says so and ends before it touches
// the first one's log or the device; a lock that no live Tavrel holds stops nobody.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <memory>

#include "ScriptedBoard.h"
#include "TavrelFixture.h"
#include "support/Eventually.h"
#include "ui/Dialogs.h"
#include "ui/Wait.h"

namespace {

// The real program, its temp folder being the test's.
class RunningTavrel {
public:
    explicit RunningTavrel(const std::string& tempFolder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", QString::fromStdString(tempFolder).chopped(1));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(tempFolder + "config"));  // no update server
        env.insert("FTD2XX_DEVICES", "");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc_.setProcessEnvironment(env);
        proc_.start(TAVREL_EXE, {});
    }
    ~RunningTavrel() { Kill(); }
    bool Running() const { return proc_.state() == QProcess::Running; }
    void Kill() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.kill();
        proc_.waitForFinished(5000);
    }

private:
    QProcess proc_;
};

// Lock files that no live process on this machine holds.
struct LeftLock {
    const char* name;
    const char* text;
};
const LeftLock LeftLocks[] = {
    {"empty: power lost between its making and its writing", ""},
    {"another host name", "4242\ntavrel\nanother-machine\n"},
    {"no process number", "tavrel\n\n"},
};

qint64 LockHolder(const std::string& path) {
    qint64 pid = 0;
    QString host, app;
    return QLockFile(QString::fromStdString(path)).getLockInfo(&pid, &host, &app) ? pid : 0;
}

// However long a loaded machine takes to start it.
bool Started(const std::function<bool()>& done) { return testsupport::WaitFor(done); }

// A Tavrel started in the fixture's temp folder has written its first log line.
bool LoggedItsStart(const TavrelFixture& t) {
    return Started(
        [&] { return t.dir.Read("Zorcabupdate.log").find("Dazezad Ezedadu v5.3.1.0") != std::string::npos; });
}

}  // namespace

TEST(SingleInstance, SecondTavrelEndsBeforeItTouchesTheLogOrTheDevice) {
    TavrelFixture t;
    t.CopyModelList();
    RunningTavrel first(t.dir.path);
    ASSERT_TRUE(LoggedItsStart(t)) << "the first Tavrel did not start";
    t.dir.Write("Zorcabupdate.log", t.dir.Read("Zorcabupdate.log") + "[Wed 16 Dec, 10:00] Memory 3 sent\r\n");
    const std::string running = t.dir.Read("Zorcabupdate.log");

    sim::PtyBoard board(ScriptedBoard({}));
    sim::ScopedDeviceList devices({board.SlavePath()});
    {
        ui::ScopedResponder responder;
        auto second = std::make_unique<tavrel::TavrelProgram>(t.Environment());
        EXPECT_EQ(second->MainForm, nullptr);
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{tavrel::AlreadyRunningText});
        EXPECT_EQ(responder.calls.at(0).type, ui::MsgType::Information);
    }
    EXPECT_EQ(t.dir.Read("Zorcabupdate.log"), running);
    EXPECT_TRUE(board.Received().empty());
    EXPECT_TRUE(first.Running());

    // The first one dies without its clean-up: its lock does not keep the next one out.
    first.Kill();
    ui::ScopedResponder responder;
    tavrel::TMainForm& f = t.Start();
    EXPECT_FALSE(f.Terminating);
    EXPECT_TRUE(responder.calls.empty());
    EXPECT_EQ(t.LogLines(), std::vector<std::string>{"Dazezad Ezedadu v5.3.1.0"});
}

TEST(SingleInstance, ALockNoLiveProcessHoldsIsTakenOver) {
    for (const LeftLock& c : LeftLocks) {
        SCOPED_TRACE(c.name);
        TavrelFixture t;
        t.CopyModelList();
        t.dir.Write(tavrel::InstanceLockFile, c.text);
        ui::ScopedResponder responder;
        auto program = std::make_unique<tavrel::TavrelProgram>(t.Environment());
        if (!program->MainForm) {
            ADD_FAILURE() << "kept out by a lock nobody holds";
            continue;
        }
        EXPECT_TRUE(responder.calls.empty());
        EXPECT_EQ(t.LogLines(), std::vector<std::string>{"Dazezad Ezedadu v5.3.1.0"});
        EXPECT_EQ(LockHolder(t.dir.path + tavrel::InstanceLockFile), QCoreApplication::applicationPid());
    }
}

TEST(SingleInstance, ALiveTavrelKeepsItsLockWhateverTheFileSays) {
    TavrelFixture t;
    t.CopyModelList();
    RunningTavrel first(t.dir.path);
    ASSERT_TRUE(LoggedItsStart(t)) << "the first Tavrel did not start";
    const std::string running = t.dir.Read("Zorcabupdate.log");
    // Its lock file emptied, or naming another host (this machine renamed while it runs).
    for (const LeftLock& c : LeftLocks) {
        SCOPED_TRACE(c.name);
        t.dir.Write(tavrel::InstanceLockFile, c.text);
        ui::ScopedResponder responder;
        auto second = std::make_unique<tavrel::TavrelProgram>(t.Environment());
        EXPECT_EQ(second->MainForm, nullptr);
        EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>{tavrel::AlreadyRunningText});
        EXPECT_EQ(t.dir.Read(tavrel::InstanceLockFile), c.text);
    }
    EXPECT_EQ(t.dir.Read("Zorcabupdate.log"), running);
    EXPECT_TRUE(first.Running());
}
