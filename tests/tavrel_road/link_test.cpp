// The USB wrappers and the cabinet command protocol against boards on real pseudo-terminals.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ScriptedBoard.h"
#include "tavrel/D2XXUnit.h"
#include "ui/Dialogs.h"

using namespace tavrel;
using sim::Bytes;

namespace {

// Holds a fresh D2XXUnit set to 115200 baud, the rate the probe test gives the cabinet board.
// ftd2xx::ForgetSettings() is called first, before this unit opens anything.
struct Link {
    std::unique_ptr<D2XXUnit> usb = std::make_unique<D2XXUnit>();
    Link() {
        ftd2xx::ForgetSettings();
        usb->UsbBaudRate = 115200;
    }
    // The settings of a connect, without its query.
    void Configure(uint32_t timeoutMs = 1000) {
        // ASSERT in a void helper returns from Configure alone; the calling test goes on, but with
        // the failure recorded.
        ASSERT_EQ(usb->UsbOpen(0), FT_OK);
        usb->UsbSetBaudRate();
        usb->UsbSetTimeouts(timeoutMs, timeoutMs);
        // The rate and timeouts are set on a handle that is then closed, so the routine under test
        // must do its own open.
        usb->UsbClose();
    }
};

// The query reply of a cabinet at firmware 5.2 with model id 20003.
const Bytes QueryReply{5, 2, 0x4E, 0x23};

// A cabinet script: sync, query, then the command with its body (bodyLength bytes after the command
// byte) answered by one byte when answered, then the end echo.
Script Cabinet(size_t bodyLength, bool answered, Bytes endEcho = {0x55}) {
    // The board echoes the sync byte 0xA9, then takes two more bytes and answers with QueryReply.
    // That reply's 0x4E, 0x23, read high byte first, is 0x4E23 = 20003.
    Script s{{1, {0xA9}}, {2, QueryReply}};
    if (answered) {
        // The command byte and its body all come before the single 0x00 answer. For model 20005
        // the body is 2 bytes, so the board takes 3 bytes first.
        s.push_back({1 + bodyLength, {0x00}});
        s.push_back({1, endEcho});
    } else {
        // With an empty endEcho the board takes both bytes and stays silent, which
        // MissingEndEchoFailsAndClearsTheVersion relies on.
        s.push_back({2, endEcho});  // command byte and end byte
    }
    return s;
}

}  // namespace

// CabinetCommand runs a whole transaction on its own: it opens the device, sends the sync byte,
// queries the cabinet, sends the command and the end byte, then closes. It returns false only when
// every answer came as the script gives it.
TEST(D2XXUnit, BytesOnTheWirePerCommand) {
    struct Case {
        const char* name;
        uint8_t command, value;
        uint16_t length;
        Bytes data;       // first bytes of the data buffer
        Bytes expected;   // after sync and query
        size_t body;      // bytes after the command byte
        bool answered;    // the command's body is answered by one byte
    };
    // Each row is traced from the command's arguments to the bytes the board receives. For model
    // 20005, cmdModel is followed by 0x4E, 0x25, high byte first, so the body is 2 bytes. For send
    // memory, value 3 and length 6 give 0x03, then 6, 0, then the first six data bytes, 9 in all.
    // Normal function with length 0x0100 yields a single 0x00. Change preset gives 0x01, 0x00,
    // 0x00. The unknown 0x42 sends its command byte alone.
    const Case cases[] = {
        {"query", cmdQuery, 0, 0, {}, {0x00}, 0, false},
        {"model 20005", cmdModel, 0, 20005, {}, {0x18, 0x4E, 0x25}, 2, true},
        {"model 20016", cmdModel, 0, 20016, {}, {0x18, 0x4E, 0x30}, 2, true},
        {"send memory: length twice", cmdSendMemory, 3, 6, {6, 0, 0xAA, 0x55, 0xA9, 0xCC},
         {0x03, 0x03, 6, 0, 6, 0, 0xAA, 0x55, 0xA9, 0xCC}, 9, true},
        {"change preset", cmdChangePreset, 1, 0, {}, {0x07, 0x01, 0x00, 0x00}, 3, true},
        {"normal function", cmdNormalFunction, 0, 0x0100, {}, {0x16, 0x00}, 1, true},
        {"unknown command: no body", 0x42, 9, 77, {}, {0x42}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedResponder responder;
        sim::PtyBoard board(ScriptedBoard(Cabinet(c.body, c.answered)));
        sim::ScopedDeviceList devices({board.SlavePath()});
        Link link;
        // The buffer always has CommandDataSize bytes and starts zero-filled; a case sets only its
        // first bytes, and the rest go out as zeros.
        std::array<uint8_t, CommandDataSize> data{};
        std::copy(c.data.begin(), c.data.end(), data.begin());
        link.Configure();
        EXPECT_FALSE(link.usb->CabinetCommand(0, c.command, c.value, c.length, true, data));
        // Every transaction on the wire begins with the sync byte 0xA9 and the query's 0x05, 0x03,
        // and ends with 0x55.
        Bytes expected{0xA9, 0x05, 0x03};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.push_back(0x55);
        EXPECT_EQ(board.Received(), expected);
        EXPECT_EQ(link.usb->CabinetFwMajor, 5);
        EXPECT_EQ(link.usb->CabinetFwMinor, 2);
        EXPECT_EQ(link.usb->CabinetModelId, 20003);
        EXPECT_EQ(link.usb->UsbHandle, nullptr);  // closed after the transaction
        EXPECT_TRUE(responder.calls.empty());
    }
}

// A connect is the sync, the query and the end byte alone, with no command between. It leaves the
// read timeout at 1000 ms.
TEST(D2XXUnit, ConnectQueriesTheCabinet) {
    ui::ScopedResponder responder;
    sim::PtyBoard board(ScriptedBoard(Cabinet(0, false)));
    sim::ScopedDeviceList devices({board.SlavePath()});
    Link link;
    EXPECT_FALSE(link.usb->CabinetConnect(0));
    EXPECT_EQ(link.usb->CabinetFwMajor, 5);
    EXPECT_EQ(link.usb->CabinetFwMinor, 2);
    EXPECT_EQ(link.usb->CabinetModelId, 20003);
    EXPECT_EQ(link.usb->UsbReadTimeout, 1000u);
    EXPECT_EQ(board.Received(), (Bytes{0xA9, 0x05, 0x03, 0x00, 0x55}));
    const Bytes sent{0xA9, 5, 2, 0x4E, 0x23, 0x55};
    // Sent is polled until all six reply bytes are counted, since the board may record them after
    // CabinetConnect has returned.
    EXPECT_TRUE(Eventually([&] { return board.Sent().size() >= sent.size(); }));
    EXPECT_EQ(board.Sent(), sent);
    EXPECT_TRUE(responder.calls.empty());
}

TEST(D2XXUnit, MissingEndEchoFailsAndClearsTheVersion) {
    ui::ScopedResponder responder;
    sim::PtyBoard board(ScriptedBoard(Cabinet(0, false, {})));
    sim::ScopedDeviceList devices({board.SlavePath()});
    Link link;
    // A silent end byte fails the connect and zeroes major and minor, but the model id already
    // read in the query stays.
    EXPECT_TRUE(link.usb->CabinetConnect(0));
    EXPECT_EQ(link.usb->CabinetFwMajor, 0);
    EXPECT_EQ(link.usb->CabinetFwMinor, 0);
    EXPECT_EQ(link.usb->CabinetModelId, 20003);  // kept from the query
    EXPECT_EQ(link.usb->UsbHandle, nullptr);
    EXPECT_TRUE(responder.calls.empty());
}

TEST(D2XXUnit, WrongSyncEchoFailsAtOnce) {
    ui::ScopedResponder responder;
    sim::PtyBoard board(ScriptedBoard({{1, {0x3A}}}));
    sim::ScopedDeviceList devices({board.SlavePath()});
    Link link;
    // The 7 shows whether a query ran: the wrong echo 0x3A ends the connect after its first byte,
    // so the value is left alone.
    link.usb->CabinetModelId = 7;
    EXPECT_TRUE(link.usb->CabinetConnect(0));
    EXPECT_EQ(link.usb->CabinetModelId, 7);  // no query was made
    EXPECT_EQ(board.Received(), (Bytes{0xA9}));
}

TEST(D2XXUnit, SilentReadLeavesTheBufferAsItWas) {
    ui::ScopedResponder responder;
    sim::PtyBoard board(ScriptedBoard({}));
    sim::ScopedDeviceList devices({board.SlavePath()});
    Link link;
    ASSERT_EQ(link.usb->UsbOpen(0), FT_OK);
    link.usb->UsbSetTimeouts(100, 100);
    // The sentinel bytes 0x42 and 0x43 show the timed-out read copied nothing. UsbStatus 0 shows a
    // timeout is not reported as an error.
    link.usb->UsbInBuffer[0] = 0x42;
    link.usb->UsbInBuffer[1] = 0x43;
    link.usb->UsbRead(2);
    EXPECT_EQ(link.usb->UsbInBuffer[0], 0x42);
    EXPECT_EQ(link.usb->UsbInBuffer[1], 0x43);
    EXPECT_EQ(link.usb->UsbStatus, 0);
    link.usb->UsbClose();
}

TEST(D2XXUnit, SilentEndEchoJudgesTheStaleByte) {
    // The query reply's first byte is still in the buffer when the end echo never comes: a cabinet
    // reporting major 0x55 passes, one reporting 5 fails.
    struct Case {
        uint8_t major;
        bool failed;
    };
    for (Case c : {Case{0x55, false}, Case{5, true}}) {
        SCOPED_TRACE(int(c.major));
        ui::ScopedResponder responder;
        // The last step takes the command and end bytes and sends nothing. The end-echo check then
        // falls on UsbInBuffer[0], still holding c.major from the query reply.
        sim::PtyBoard board(ScriptedBoard({{1, {0xA9}}, {2, {c.major, 2, 0x4E, 0x23}}, {2, {}}}));
        sim::ScopedDeviceList devices({board.SlavePath()});
        Link link;
        EXPECT_EQ(link.usb->CabinetConnect(0), c.failed);
    }
}

TEST(D2XXUnit, EnterBootLoader) {
    struct Case {
        const char* name;
        Script script;
        bool failed;
        Bytes received;
    };
    const Bytes full{0xA9, 0x05, 0x03, 0x09, 0x55};
    // From the table: 0xFF to the sync succeeds after that one byte. An end byte of 0x55 fails
    // only after a wrong echo. An end of 0x00 passes after a right echo, and 0x33 fails. Ends of
    // 0xFF or 0xA9 pass after a wrong echo.
    const Case cases[] = {
        {"0xFF to the sync", {{1, {0xFF}}}, false, {0xA9}},
        {"echo and end", {{1, {0xA9}}, {3, {1, 7, 0, 0}}, {1, {0x55}}}, false, full},
        {"echo, end 0x00", {{1, {0xA9}}, {3, {1, 7, 0, 0}}, {1, {0x00}}}, false, full},
        {"wrong echo, end 0xFF", {{1, {0x11}}, {3, {1, 7, 0, 0}}, {1, {0xFF}}}, false, full},
        {"wrong echo, end 0xA9", {{1, {0x11}}, {3, {1, 7, 0, 0}}, {1, {0xA9}}}, false, full},
        {"wrong echo, end 0x55", {{1, {0x11}}, {3, {1, 7, 0, 0}}, {1, {0x55}}}, true, full},
        {"echo, wrong end", {{1, {0xA9}}, {3, {1, 7, 0, 0}}, {1, {0x33}}}, true, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedResponder responder;
        sim::PtyBoard board(ScriptedBoard(c.script));
        sim::ScopedDeviceList devices({board.SlavePath()});
        Link link;
        // 300 ms timeouts keep the cases that wait on a missing answer short.
        link.Configure(300);
        EXPECT_EQ(link.usb->EnterBootLoader(0), c.failed);
        EXPECT_EQ(link.usb->UsbHandle != nullptr, !c.failed);  // left open for the flashing run
        // DeviceVersion is checked only where the board got all five bytes. Its 1 and 7 come from
        // the reply {1, 7, 0, 0}.
        if (c.received.size() > 1) {
            EXPECT_EQ(link.usb->DeviceVersion[0], 1);
            EXPECT_EQ(link.usb->DeviceVersion[1], 7);
        }
        link.usb->UsbClose();
        EXPECT_EQ(board.Received(), c.received);
        EXPECT_TRUE(responder.calls.empty());
    }
}

TEST(D2XXUnit, ProbeOfTheOlderBoard) {
    // An Xelb 22 board: the probe transaction, each step answered.
    {
        ui::ScopedResponder responder;
        sim::PtyBoard board(
            ScriptedBoard({{1, {0x65}}, {1, {0x00}}, {1, {0x00}}, {3, {0x00}}, {1, {0x55}}}, 57600));
        sim::ScopedDeviceList devices({board.SlavePath()});
        Link link;
        link.usb->UsbBaudRate = 57600;
        // 100 ms timeouts keep the unanswered steps of the later blocks short.
        link.usb->UsbReadTimeout = link.usb->UsbWriteTimeout = 100;
        EXPECT_FALSE(link.usb->ProbeOlderBoard());
        EXPECT_EQ(board.Received(), (Bytes{0x65, 0x00, 0x00, 0x00, 0x00, 0x00, 0x55}));
        EXPECT_EQ(link.usb->UsbHandle, nullptr);
        EXPECT_TRUE(responder.calls.empty());
    }
    // An Xelb-24 cabinet listens at 115200 only: no 'e' echo at 57600.
    {
        ui::ScopedResponder responder;
        sim::PtyBoard board(ScriptedBoard(Cabinet(0, false), 115200));
        sim::ScopedDeviceList devices({board.SlavePath()});
        Link link;
        link.usb->UsbBaudRate = 57600;
        link.usb->UsbReadTimeout = link.usb->UsbWriteTimeout = 100;
        EXPECT_TRUE(link.usb->ProbeOlderBoard());
        // Only 0x65 arrives and nothing is sent back: the board at 115200 does not answer the byte
        // sent at 57600.
        EXPECT_EQ(board.Received(), (Bytes{0x65}));
        EXPECT_TRUE(board.Sent().empty());
        EXPECT_EQ(link.usb->UsbHandle, nullptr);
        EXPECT_TRUE(responder.calls.empty());
    }
    // A wrong memory-number answer ends the transaction there.
    {
        ui::ScopedResponder responder;
        // 0xFF in place of 0x00 as the second answer stops the probe after three bytes, with no
        // end byte sent.
        sim::PtyBoard board(ScriptedBoard({{1, {0x65}}, {1, {0x00}}, {1, {0xFF}}}, 57600));
        sim::ScopedDeviceList devices({board.SlavePath()});
        Link link;
        link.usb->UsbBaudRate = 57600;
        link.usb->UsbReadTimeout = link.usb->UsbWriteTimeout = 100;
        EXPECT_TRUE(link.usb->ProbeOlderBoard());
        EXPECT_EQ(board.Received(), (Bytes{0x65, 0x00, 0x00}));
    }
}

TEST(D2XXUnit, NoDeviceShowsOnlyItsMessage) {
    ui::ScopedResponder responder;
    // With an empty device list, each routine fails with the Information box "No USB Devices
    // Detected" and a default beep: four of each for the four calls.
    sim::ScopedDeviceList devices({});
    Link link;
    std::array<uint8_t, CommandDataSize> data{};
    EXPECT_TRUE(link.usb->CabinetConnect(0));
    EXPECT_TRUE(link.usb->CabinetCommand(0, cmdModel, 0, 20003, true, data));
    EXPECT_TRUE(link.usb->EnterBootLoader(0));
    EXPECT_TRUE(link.usb->ProbeOlderBoard());
    EXPECT_EQ(responder.MessageTexts(), std::vector<std::string>(4, "No USB Devices Detected"));
    EXPECT_EQ(responder.BeepCount(ui::BeepKind::Default), 4u);
    for (const auto& c : responder.calls)
        if (c.kind == ui::Call::Message) {
            EXPECT_EQ(c.type, ui::MsgType::Information);
        }
    // Counting the devices is not itself an error: it returns FT_OK with zero found.
    EXPECT_EQ(link.usb->UsbDeviceCount(), FT_OK);
    EXPECT_EQ(link.usb->UsbDevicesFound, 0u);
}

TEST(D2XXUnit, DeviceCountAndStatusTexts) {
    {
        sim::PtyBoard a(ScriptedBoard({})), b(ScriptedBoard({}));
        sim::ScopedDeviceList devices({a.SlavePath(), b.SlavePath()});
        Link link;
        EXPECT_EQ(link.usb->UsbDeviceCount(), FT_OK);
        EXPECT_EQ(link.usb->UsbDevicesFound, 2u);
    }
    // Statuses 1 to 17 each map to their own text, prefixed by the call's name.
    const std::pair<FT_STATUS, const char*> table[] = {
        {1, "FT_Read - Invalid handle..."},        {2, "FT_Read - Device not found..."},
        {3, "FT_Read - Device not opened..."},     {4, "FT_Read - General IO error..."},
        {5, "FT_Read - Insufficient resources..."}, {6, "FT_Read - Invalid parameter..."},
        {7, "FT_Read - Invalid baud rate..."},     {8, "FT_Read Device not opened for erase..."},
        {9, "FT_Read Device not opened for write..."}, {10, "FT_Read - Failed to write..."},
        {11, "FT_Read - EEPROM read failed..."},   {12, "FT_Read - EEPROM write failed..."},
        {13, "FT_Read - EEPROM erase failed..."},  {14, "FT_Read - EEPROM not present..."},
        {15, "FT_Read - EEPROM not programmed..."}, {16, "FT_Read - Invalid arguments..."},
        {17, "FT_Read - Other error ..."},
    };
    for (auto [status, text] : table) {
        ui::ScopedResponder responder;
        D2XXUnit::UsbReportError("FT_Read", status);
        ASSERT_EQ(responder.calls.size(), 1u);
        EXPECT_EQ(responder.calls[0].text, text);
        EXPECT_EQ(responder.calls[0].type, ui::MsgType::Error);
        EXPECT_EQ(responder.calls[0].buttons, ui::Buttons::OK);
    }
    ui::ScopedResponder responder;
    // Status 0 shows no box.
    D2XXUnit::UsbReportError("FT_Close", 0);
    EXPECT_TRUE(responder.calls.empty());
    // Status 18 is past the table: the text is still the name plus " - ". The name's trailing
    // space makes two spaces before the dash.
    D2XXUnit::UsbReportError("FT_SetLatencyTimer ", 18);
    ASSERT_EQ(responder.calls.size(), 1u);
    EXPECT_EQ(responder.calls[0].text.rfind("FT_SetLatencyTimer  - ", 0), 0u);
}

TEST(D2XXUnit, AVanishedDeviceShowsTheCallsError) {
    ui::ScopedResponder responder;
    sim::PtyBoard board(ScriptedBoard({}));
    sim::ScopedDeviceList devices({board.SlavePath()});
    Link link;
    ASSERT_EQ(link.usb->UsbOpen(0), FT_OK);
    link.usb->UsbSetTimeouts(200, 200);
    // HangUp closes the board's side, so the next read fails. Its box text starts with the failing
    // call's name.
    board.HangUp();
    link.usb->UsbRead(1);
    EXPECT_NE(link.usb->UsbStatus, 0);
    ASSERT_FALSE(responder.calls.empty());
    EXPECT_EQ(responder.calls[0].text.rfind("FT_Read", 0), 0u);
    link.usb->UsbClose();
}

TEST(D2XXUnit, FailedOpenLeavesTheHeldHandle) {
    // The flashing run holds the device (the boot loader answered 0xFF); every other open is
    // refused while it does. Each routine's failed open must leave the run's handle usable.
    const std::array<uint8_t, CommandDataSize> data{};
    const struct {
        const char* name;
        std::function<bool(D2XXUnit&)> call;
    } cases[] = {
        {"UsbOpen", [](D2XXUnit& u) { return u.UsbOpen(0) != FT_OK; }},
        {"CabinetConnect", [](D2XXUnit& u) { return u.CabinetConnect(0); }},
        {"CabinetCommand", [&](D2XXUnit& u) { return u.CabinetCommand(0, cmdNormalFunction, 0, 0, true, data); }},
        {"EnterBootLoader", [](D2XXUnit& u) { return u.EnterBootLoader(0); }},
        {"ProbeOlderBoard", [](D2XXUnit& u) { return u.ProbeOlderBoard(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedResponder responder;
        // The board answers the sync with 0xFF, so EnterBootLoader keeps the handle open. Its next
        // step answers the byte 0x04 with 0x5A.
        sim::PtyBoard board(ScriptedBoard({{1, {0xFF}}, {1, {0x5A}}}));
        sim::ScopedDeviceList devices({board.SlavePath()});
        Link link;
        link.Configure(300);
        ASSERT_FALSE(link.usb->EnterBootLoader(0));
        const FT_HANDLE held = link.usb->UsbHandle;
        ASSERT_NE(held, nullptr);
        // Each call returns true, which here means failed.
        EXPECT_TRUE(c.call(*link.usb));
        EXPECT_EQ(link.usb->UsbHandle, held);
        // The run goes on on its handle: the board hears the next byte and answers it.
        link.usb->UsbOutBuffer[0] = 0x04;
        link.usb->UsbWrite(1);
        link.usb->UsbRead(1);
        EXPECT_EQ(link.usb->UsbStatus, FT_OK);
        EXPECT_EQ(link.usb->UsbInBuffer[0], 0x5A);
        EXPECT_EQ(link.usb->UsbClose(), FT_OK);
        // Only 0xA9 and 0x04 reached the board, so none of the failed routines wrote on the held
        // handle.
        EXPECT_EQ(board.Received(), (Bytes{0xA9, 0x04}));
    }
}
