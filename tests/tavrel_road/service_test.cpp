// The service button "Enable DSP Engine" pressed before anything was connected: the device was never
// configured, so the button must set the link up itself and end with its box, whatever the board does.
#include <gtest/gtest.h>

#include <QPushButton>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "TavrelFixture.h"
#include "ui/Dialogs.h"
#include "xelb24/Xelb24Board.h"

using namespace std::chrono_literals;
using tavrel::TMainForm;

namespace {

// Hangs up the line if the guarded call has not returned long after it should have, so that a wait
// without bound fails the test instead of hanging it.
class HangGuard {
public:
    explicit HangGuard(sim::PtyBoard& line)
        : thread_([this, &line] {
              std::unique_lock lock(mu_);
              if (!cv_.wait_for(lock, 60s, [this] { return done_; })) {
                  fired_ = true;
                  line.HangUp();
              }
          }) {}
    ~HangGuard() { Fired(); }
    // True when the guard had to hang up; ends the guard.
    bool Fired() {
        {
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

}  // namespace

TEST(ServiceButton, EnableDspEngineBeforeAnyConnect) {
    struct Case {
        const char* name;
        bool silent;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"silent board", true, {"ERROR sending Normal Function command"}},
        {"cabinet", false, {"Please disconnect (main supply) and reconnect the cabinet to complete the process."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftd2xx::ForgetSettings();  // a device nobody has configured
        xelb24::Xelb24Board board;
        if (c.silent) {
            xelb24::BoardFaults silent;
            silent.silent = true;
            board.SetFaults(silent);
        }
        sim::PtyBoard line([&board](sim::BoardLink& l) { board.Serve(l); });
        sim::ScopedDeviceList devices({line.SlavePath()});
        ui::ScopedResponder responder;
        TavrelFixture t;
        t.CopyModelList();
        t.dir.Write("backdoor.txt", "1\r\n");
        TMainForm& f = t.Start();
        ASSERT_TRUE(f.ServiceMode);
        ASSERT_FALSE(f.EnableDSPEngineButton->isHidden());

        HangGuard guard(line);
        f.EnableDSPEngineButton->click();
        EXPECT_FALSE(guard.Fired()) << "the button waited without bound";
        EXPECT_EQ(responder.MessageTexts(), c.boxes);
        EXPECT_EQ(line.HostBaudRate(), xelb24::CabinetBaudRate);  // the link's rate, not the device's own
        EXPECT_EQ(board.NormalFunction(), !c.silent);
        EXPECT_EQ(t.LogLines().size(), 1u);  // the button logs nothing
        ftd2xx::ForgetSettings();
    }
}
