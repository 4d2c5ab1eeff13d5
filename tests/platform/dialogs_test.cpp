/*
 * Checks that a ScopedResponder answers MessageDlg and InputQuery from its scripted lists, gives a
 * fixed fallback once a list runs out, and records every call it sees, beeps included, in one
 * list. It also checks that Delay waits at least the time asked.
 */
#include <gtest/gtest.h>

#include "ui/Dialogs.h"
#include "ui/Wait.h"
#include "verinfo/VerInfo.h"

TEST(Dialogs, ResponderAnswersFromScriptAndRecords) {
    ui::ScopedResponder r;
    r.answers = {ui::Answer::No};
    EXPECT_EQ(ui::MessageDlg("Overwrite?", ui::MsgType::Warning, ui::Buttons::YesNo), ui::Answer::No);
    // Out of script: the first button of the set.
    EXPECT_EQ(ui::MessageDlg("Again?", ui::MsgType::Warning, ui::Buttons::YesNo), ui::Answer::Yes);
    EXPECT_EQ(ui::MessageDlg("Done", ui::MsgType::Information, ui::Buttons::OKCancel), ui::Answer::OK);
    ui::Beep(ui::BeepKind::Warning);
    ui::Beep(ui::BeepKind::Default);
    ui::Beep(ui::BeepKind::Warning);
    // Three message boxes and three beeps make six entries, kept in the order the calls were made.
    ASSERT_EQ(r.calls.size(), 6u);
    EXPECT_EQ(r.calls[0].type, ui::MsgType::Warning);
    EXPECT_EQ(r.calls[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(r.MessageTexts(), (std::vector<std::string>{"Overwrite?", "Again?", "Done"}));
    EXPECT_EQ(r.BeepCount(ui::BeepKind::Warning), 2u);
    EXPECT_EQ(r.BeepCount(ui::BeepKind::Default), 1u);
}

TEST(Dialogs, InputQueryAnswersAndCancel) {
    ui::ScopedResponder r;
    r.inputs = {std::string("1234"), std::nullopt};
    std::string v;
    EXPECT_TRUE(ui::InputQuery("Backdoor", "Backdoor", v));
    EXPECT_EQ(v, "1234");
    v.clear();
    // A nullopt entry in the script means the user cancelled, and v is left as it was, still empty
    // after the clear.
    EXPECT_FALSE(ui::InputQuery("Backdoor", "Backdoor", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(ui::InputQuery("Backdoor", "Backdoor", v));  // script exhausted: cancel
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0].kind, ui::Call::Input);
    EXPECT_EQ(r.calls[0].caption, "Backdoor");
}

TEST(Wait, DelayWaitsAtLeastTheTime) {
    uint32_t t0 = ui::TickCount();
    ui::Delay(30);
    // The subtraction is done in uint32_t, so it still gives the right difference if the tick
    // counter wraps between the two readings.
    EXPECT_GE(uint32_t(ui::TickCount() - t0), 30u);
}
