/*
 * Tests the command-button handlers against the engine fixture. Each test builds a Rig, sets which
 * chip, file and connections exist, clicks a handler, and then checks three things: the dialog
 * shown, the log lines, and the packet left in each channel's buffer. A Snapshot taken before a
 * click and compared afterwards proves that a refused click changed no channel state. The Rig's
 * context and its address edit hold different device addresses, so a changed DeviceAddress shows
 * the click read its settings from the form.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/CommandButtons.h"
#include "platform/Errors.h"
#include "protocol/Frame.h"
#include "tests/protocol/EngineFixture.h"

using Kind = RecordingDialogs::Kind;

namespace {

// The channel arrays and transfer settings a refused click must leave alone; the defaulted ==
// compares every field.
struct Snapshot {
    std::array<uint8_t, 4> op, busy;
    std::array<uint16_t, 4> pos, timeout;
    uint16_t transferKB;
    uint8_t deviceAddress;
    bool operator==(const Snapshot &) const = default;
};
Snapshot Take(const VltContext &c) {
    return {c.ChannelOpCode,  c.ChannelBusy, c.ChannelBlockPos,
            c.ChannelTimeout, c.TransferKB,  c.DeviceAddress};
}

// The block positions 4, 8, 12 and 16 are distinct and nonzero, so a reset to 0 or an untouched
// channel is visible. TransferKB 9 matches no DataKB used here, so a recomputed size always shows.
struct Rig : EngineState {
    Rig() {
        ctx().ChannelOpCode = {OpIdle, OpIdle, OpIdle, OpIdle};
        ctx().ChannelBlockPos = {4, 8, 12, 16};
        ctx().TransferKB = 9;
        ctx().DeviceAddress = 0x11;
        Form->EditDevAddr.SetText("0x44");
    }
    // Only marks the channels connected; the busy flags and op codes stay as they were.
    void ConnectAll() { ctx().ChannelConnected = {1, 1, 1, 1}; }
    // The packet last built for channel n.
    uint8_t SentCommand(int n) const { return Ctx->PacketBuf[static_cast<size_t>(n - 1)][0]; }
    // The 16-bit parameter at offset 1 of channel n's packet, read with GetU16's byte order.
    uint16_t SentParam(int n) const { return GetU16(Ctx->PacketBuf[static_cast<size_t>(n - 1)], 1); }
    // The 16-bit value at offset 6 of channel n's packet.
    uint16_t SentPayload(int n) const { return GetU16(Ctx->PacketBuf[static_cast<size_t>(n - 1)], 6); }
};

} // namespace

// Each refused click must raise exactly one Information box with the case's text, write no log
// line and leave the snapshot equal.
TEST(CommandButtons, GuardsShowTheirBoxAndChangeNothing) {
    struct Case {
        const char *name;
        void (*click)(VltContext &);
        std::function<void(Rig &)> setup;
        const char *text;
        bool connected = true;
    };
    auto none = [](Rig &) {};
    auto chipOnly = [](Rig &r) { r.ctx().ChipChosen = 1; };
    auto dataOnly = [](Rig &r) { r.ctx().DataLoaded = 1; };
    auto family = [](uint8_t fam) {
        return [fam](Rig &r) {
            r.ctx().ChipChosen = 1;
            r.ctx().ChipFamily = fam;
        };
    };
    // The order of the guards shows in these cases. Download, Program and Verify ask for the file
    // before the chip, and read-info asks for the chip before the connection. Read-chip needs a
    // file for families 48, 5 and 0 but not for 224 or 16, so those two fall through to the
    // connection check.
    const Case cases[] = {
        {"download, nothing", SpdBtnDownLoadClick, none, "Please load Object File!"},
        {"program, nothing", SpdBtnProgClick, none, "Please load Object File!"},
        {"verify, nothing", SpdBtnVerifyClick, none, "Please load Object File!"},
        {"download, no file", SpdBtnDownLoadClick, chipOnly, "Please load Object File!"},
        {"program, no chip", SpdBtnProgClick, dataOnly, "Please Select Chip Type!"},
        {"verify, no chip", SpdBtnVerifyClick, dataOnly, "Please Select Chip Type!"},
        {"read info, nothing", ReadChipInformation1Click, none, "Please Select Chip Type!"},
        {"read info, not connected", ReadChipInformation1Click, chipOnly, "Please Connect the Device first!",
         false},
        {"read chip, nothing", SpeedButtonRDClick, none, "Please Select Chip Type!"},
        {"read chip, family 48 without file", SpeedButtonRDClick, family(48),
         "Please load Object File first!"},
        {"read chip, family 5 without file", SpeedButtonRDClick, family(5), "Please load Object File first!"},
        {"read chip, family 0 without file", SpeedButtonRDClick, family(0), "Please load Object File first!"},
        {"read chip, family 224 needs no file", SpeedButtonRDClick, family(224),
         "Please Connect the Device first!", false},
        {"read chip, family 16 needs no file", SpeedButtonRDClick, family(16),
         "Please Connect the Device first!", false},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        Rig r;
        t.setup(r);
        if (t.connected)
            r.ConnectAll();
        const Snapshot before = Take(r.ctx());
        t.click(r.ctx());
        // A second dialog, or one of another kind, makes the vectors differ.
        EXPECT_EQ(r.Dialogs.Calls, (std::vector<RecordingDialogs::Call>{{Kind::Information, t.text}}));
        EXPECT_TRUE(r.Lines().empty());
        EXPECT_TRUE(Take(r.ctx()) == before);
    }
}

// With nothing connected, Download writes one request per idle channel and starts none of them.
TEST(CommandButtons, DownloadAsksForEachUnconnectedIdleChannel) {
    Rig r;
    r.ctx().DataLoaded = 1;
    r.ctx().ChipChosen = 1;
    SpdBtnDownLoadClick(r.ctx());
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{
                             Stamp() + "Please Connect Device 1 !", Stamp() + "Please Connect Device 2 !",
                             Stamp() + "Please Connect Device 3 !", Stamp() + "Please Connect Device 4 !"}));
    EXPECT_EQ(r.ctx().ChannelBusy, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(r.Dialogs.Calls.empty());
    // Program and Verify add no log lines after Download has already asked for every channel.
    for (auto click : {SpdBtnProgClick, SpdBtnVerifyClick}) {
        const size_t lines = r.Lines().size();
        click(r.ctx());
        EXPECT_EQ(r.Lines().size(), lines);
        EXPECT_EQ(r.ctx().ChannelBusy, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    }
}

// Channel 2 is busy with a verify and is skipped without a line; unconnected channel 4 gets the
// request to connect.
TEST(CommandButtons, DownloadStartsConnectedIdleChannelsOnly) {
    Rig r;
    VltContext &c = r.ctx();
    c.DataLoaded = 1;
    c.ChipChosen = 1;
    c.ChannelConnected = {1, 1, 1, 0};
    c.ChannelBusy = {0, 1, 0, 0};
    c.ChannelOpCode[1] = OpVerify;
    SpdBtnDownLoadClick(c);
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{Stamp() + "Device 1 : Download Data......",
                                                   Stamp() + "Device 3 : Download Data......",
                                                   Stamp() + "Please Connect Device 4 !"}));
    // Download marks the channels it starts with OpSetup and leaves the others untouched.
    EXPECT_EQ(c.ChannelOpCode, (std::array<uint8_t, 4>{OpSetup, OpVerify, OpSetup, OpIdle}));
    EXPECT_EQ(c.ChannelBusy, (std::array<uint8_t, 4>{1, 1, 1, 0}));
    // A started channel gets a time-out of 1000.
    EXPECT_EQ(c.ChannelTimeout[0], 1000);
    EXPECT_EQ(c.ChannelBlockPos[1], 8); // the busy channel's transfer is left alone
    EXPECT_EQ(c.TransferKB, 9);         // download keeps the size of the last load
    EXPECT_EQ(c.DeviceAddress, 0x44);   // settings were collected
    // The setup packet begins with 0x53 and carries parameter 0.
    EXPECT_EQ(r.SentCommand(1), 0x53);
    EXPECT_EQ(r.SentParam(1), 0);
    // Channel 4's buffer keeps its zero first byte: no packet was built for it.
    EXPECT_EQ(r.SentCommand(4), 0x00);
    // A second click while every connected channel is busy does nothing visible.
    c.ChannelBusy[1] = 1;
    const size_t lines = r.Lines().size();
    c.ChannelConnected[3] = 1;
    c.ChannelBusy[3] = 1;
    SpdBtnDownLoadClick(c);
    EXPECT_EQ(r.Lines().size(), lines);
}

// For image data the transfer is RecordCount / 1024 truncated: 3000 gives 2 and 65535 gives 63.
// Otherwise it is DataKB.
TEST(CommandButtons, ProgramSizesTheTransferByTheKindOfData) {
    struct Case {
        uint8_t imageFlag;
        uint16_t records;
        uint16_t dataKB;
        uint16_t transferKB;
    };
    for (const Case &t :
         {Case{1, 3000, 4, 2}, Case{1, 65535, 4, 63}, Case{0, 3000, 4, 4}, Case{0, 10, 16, 16}}) {
        Rig r;
        VltContext &c = r.ctx();
        c.DataLoaded = c.ChipChosen = 1;
        c.ChannelConnected = {0, 1, 0, 0};
        c.MemoryImageFlag = t.imageFlag;
        c.RecordCount = t.records;
        c.DataKB = t.dataKB;
        SpdBtnProgClick(c);
        EXPECT_EQ(c.TransferKB, t.transferKB);
        EXPECT_EQ(c.ChannelBlockTotal[1], t.transferKB);
        EXPECT_EQ(c.ChannelOpCode[1], OpProgram);
        // The program packet is 0x95 with payload 4736 in all four cases.
        EXPECT_EQ(r.SentCommand(2), 0x95);
        EXPECT_EQ(r.SentPayload(2), 4736);
        EXPECT_EQ(r.Lines(), std::vector<std::string>{Stamp() + "Device 2 : Do Chip Programming......"});
    }
}

// Verify and read-chip both send 0x9B with parameter 0. The payload is 128 for image data and 4736
// otherwise, and only the op code tells the two apart.
TEST(CommandButtons, VerifyAndReadChipSendTheirPacketKind) {
    struct Case {
        void (*click)(VltContext &);
        uint8_t imageFlag;
        uint16_t payload;
        uint8_t code;
    };
    const Case cases[] = {{SpdBtnVerifyClick, 1, 128, OpVerify},
                          {SpdBtnVerifyClick, 0, 4736, OpVerify},
                          {SpeedButtonRDClick, 1, 128, OpReadChip},
                          {SpeedButtonRDClick, 0, 4736, OpReadChip}};
    for (const Case &t : cases) {
        Rig r;
        VltContext &c = r.ctx();
        c.DataLoaded = c.ChipChosen = 1;
        c.ChannelConnected[0] = 1;
        c.MemoryImageFlag = t.imageFlag;
        c.DataKB = 16;
        t.click(c);
        EXPECT_EQ(r.SentCommand(1), 0x9B);
        EXPECT_EQ(r.SentParam(1), 0);
        EXPECT_EQ(r.SentPayload(1), t.payload);
        EXPECT_EQ(c.ChannelOpCode[0], t.code);
    }
}

// A read clicked while channel 1 runs something would take that operation's
// answers for its own: it does nothing until the channel is idle.
TEST(CommandButtons, ChannelOneReadsWaitUntilItIsIdle) {
    // Channel 1 is running a program, and the data file and chip family would let both reads pass
    // their guards.
    Rig r;
    VltContext &c = r.ctx();
    c.ChipChosen = 1;
    c.ChipFamily = 48;
    c.DataLoaded = 1;
    c.DataKB = 4;
    c.ChannelConnected[0] = 1;
    c.ChannelBusy[0] = 1;
    c.ChannelOpCode[0] = OpProgram;
    c.ChannelTimeout[0] = 3;
    const Snapshot busy = Take(c);
    for (auto click : {ReadChipInformation1Click, SpeedButtonRDClick}) {
        click(c);
        // A held click changes nothing, logs nothing, builds no packet and shows no box.
        EXPECT_TRUE(Take(c) == busy);
        EXPECT_TRUE(r.Lines().empty());
        EXPECT_EQ(r.SentCommand(1), 0x00);
    }
    EXPECT_TRUE(r.Dialogs.Calls.empty());

    c.ChannelBusy[0] = 0;
    c.ChannelOpCode[0] = OpIdle;
    // Read-info leaves a blank line before its own, sets time-out 1000 and sends 0x93 with
    // parameter 55.
    ReadChipInformation1Click(c); // no data file needed
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{"", Stamp() + "Device 1 : Read Chip Infiormation......"}));
    EXPECT_EQ(c.ChannelOpCode[0], OpReadInfo);
    EXPECT_EQ(c.ChannelTimeout[0], 1000);
    EXPECT_EQ(r.SentCommand(1), 0x93);
    EXPECT_EQ(r.SentParam(1), 55);
    // Read-info left the channel busy, so this read-chip is held and the 0x93 packet stays in the
    // buffer.
    SpeedButtonRDClick(c); // the chip information is under way
    EXPECT_EQ(c.ChannelOpCode[0], OpReadInfo);
    EXPECT_EQ(r.SentCommand(1), 0x93);

    c.ChannelBusy[0] = 0;
    c.TransferKB = 9;
    // Once the channel is idle, read-chip takes TransferKB from DataKB (4, not 9) and restarts its
    // block position at 0.
    SpeedButtonRDClick(c);
    EXPECT_EQ(r.Lines().back(), Stamp() + "Device 1 : Read Chip Memory......");
    EXPECT_EQ(c.ChannelOpCode[0], OpReadChip);
    EXPECT_EQ(c.TransferKB, 4);
    EXPECT_EQ(c.ChannelBlockPos[0], 0);
    EXPECT_EQ(r.SentCommand(1), 0x9B);
    EXPECT_EQ(r.SentParam(1), 0);
    EXPECT_TRUE(r.Dialogs.Calls.empty());
}

// The address "0x" has no digits, so reading it throws EConvertError before any channel is marked,
// started or logged.
TEST(CommandButtons, BadAddressStopsTheCommandBeforeAnyChannel) {
    Rig r;
    VltContext &c = r.ctx();
    c.DataLoaded = c.ChipChosen = 1;
    r.ConnectAll();
    r.Form->EditDevAddr.SetText("0x");
    EXPECT_THROW(SpdBtnProgClick(c), EConvertError);
    EXPECT_EQ(c.ChannelBusy, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(c.ChannelOpCode, (std::array<uint8_t, 4>{OpIdle, OpIdle, OpIdle, OpIdle}));
    EXPECT_TRUE(r.Lines().empty());
}
