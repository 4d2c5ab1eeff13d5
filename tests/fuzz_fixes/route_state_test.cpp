// A setup file may hold any 32-bit route state; loading it and stepping the route button wrap as
// 32-bit values do, and the rest of the file still loads.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <climits>
#include <fstream>
#include <string>

#include "kormund/Program.h"
#include "ui/Dialogs.h"

namespace {

struct Case {
    int32_t stored;
    int32_t loaded;
    int32_t afterClick;
};

class RouteState : public ::testing::TestWithParam<Case> {};

TEST_P(RouteState, LoadsAndStepsWithoutOverflow) {
    const Case c = GetParam();
    ui::ScopedResponder dialogs;
    QTemporaryDir dir;
    kormund::Program p;
    kormund::InitialiseEditors(p, false);
    kormund::CloseProgresion(p);

    kormund::TSetupFileRecord rec = kormund::BuildSetupRecord(p, "route.x22");
    rec.RouteState = {c.stored, c.stored};
    rec.SystemName = "Routed";
    const auto bytes = kormund::EncodeSetupRecord(rec);
    const std::string path = dir.path().toStdString() + "/route.x22";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    p.Setup.OpenDialog1FileName = path;
    kormund::OpenSetupFile(p);
    EXPECT_EQ(p.Main.RouteState[1], c.loaded);
    EXPECT_EQ(p.Main.RouteState[2], c.loaded);
    EXPECT_EQ(p.Main.SystemName, "Routed");
    kormund::Route1BClick(p, 1);
    EXPECT_EQ(p.Main.RouteState[1], c.afterClick);
}

INSTANTIATE_TEST_SUITE_P(Values, RouteState,
                         ::testing::Values(Case{1, 0, 1}, Case{3, 2, 3}, Case{INT_MIN, INT_MAX, INT_MIN},
                                           Case{0, -1, 0}, Case{2, 1, 0}));

}  // namespace
