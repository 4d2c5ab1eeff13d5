#pragma once
// The library-builder tests' program state with the simulated board on a pseudo-terminal as its one
// USB device.
// The model's headers first: the terminal headers behind Fixture.h define B0 and its kin.
#include "LibFixture.h"
#include "kormund/Connect.h"
#include "Fixture.h"

namespace klib {

class BoardTest : public LibTest {
protected:
    kortest::BoardRig rig;

    void SetUp() override {
        kortest::Prepare(p);
        LibTest::SetUp();
    }
    // The USB link to the board, as the link choice leaves it.
    void LinkUsb() {
        kormund::UsbConnect(p);
        ASSERT_EQ(p.Connect.UsbLinked, 1);
    }
};

}  // namespace klib
