// The X server of tests/x11-run is the test's own even when other tests start theirs at the same
// time in network namespaces of their own (tests/netns-run), also for clients that reach it through
// the socket file in /tmp, as python-xlib does (the rig's helpers use it to focus and close windows).
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace {

// Marks the root window of the server it reaches with its token, then connects afresh again and
// again for a while: every connection must find its own server, marked with its own token.
const char* Script = R"(
import sys, time
from Xlib import X, display
token = sys.argv[1].encode()
d = display.Display()
atom = d.intern_atom('RIG_TOKEN')
root = d.screen().root
if root.get_full_property(atom, X.AnyPropertyType):
    sys.exit('a server marked by another test')
root.change_property(atom, d.intern_atom('STRING'), 8, token)
d.sync()
end = time.monotonic() + 4
while time.monotonic() < end:
    again = display.Display()
    seen = again.screen().root.get_full_property(again.intern_atom('RIG_TOKEN'), X.AnyPropertyType)
    again.close()
    if seen is None or seen.value != token:
        sys.exit('reached another server')
    time.sleep(0.05)
)";

TEST(X11Run, TestsStartedAtOnceEachReachOnlyTheirOwnServer) {
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(NETNS_RUN, {X11_RUN, "/usr/bin/python3", "-c", Script, QString("test-%1").arg(i)});
        runs.push_back(std::move(p));
    }
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
    }
}

}  // namespace
