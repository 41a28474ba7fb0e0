/*
 * Checks the channel bookkeeping calls: the log line MemoDeviceLine writes, what BeginOperation
 * and EndOperation do to one channel's arrays and gauge, and the dialog and line ShowStatusMessage
 * gives for each status code. Channel n indexes the arrays at n-1, so channel 2 is element 1. Each
 * case builds a fresh EngineState, so nothing carries over between cases.
 */
#include <gtest/gtest.h>

#include "protocol/ChannelOps.h"
#include "tests/protocol/EngineFixture.h"

using Kind = RecordingDialogs::Kind;

TEST(ChannelOps, MemoLineCarriesDateTimeAndChannelPrefix) {
    EngineState s;
    s.Clock.ShortDateFormat = "dd/mm/yyyy";
    s.Clock.LongTimeFormat = "hh:nn:ss";
    // The expected text rests on the fixture clock's fixed time and these two format strings: ">
    // ", date, time, "Device n : ", then the message.
    MemoDeviceLine(s.ctx(), 3, "Operation Success!");
    ASSERT_EQ(s.Lines().size(), 1u);
    EXPECT_EQ(s.Lines()[0], "> 09/03/2026 14:05:07 Device 3 : Operation Success!");
}

// The receive buffer is left alone: it may hold the start of an answer still owed.
TEST(ChannelOps, BeginKeepsBufferedBytesAndArmsTheTimeoutEvenWhenBusy) {
    EngineState s;
    VltContext &c = s.ctx();
    // Channel 2 is set up mid-operation with part of an answer received. This shows which fields
    // Begin resets (block position, timeout, block total) and which it keeps (received count, busy
    // flag, op code).
    c.ChannelBusy[1] = 1;
    c.ChannelTimeout[1] = 7;
    c.ChannelRxCount[1] = 33;
    c.ChannelBlockPos[1] = 12;
    c.ChannelOpCode[1] = OpReadChip;
    c.TransferKB = 64;
    TGauge &g = s.Form->GaugeBar2;
    g.ForeColor = TColor::Red;
    const int repaints = g.RepaintCount;

    BeginOperation(c, 2);

    EXPECT_EQ(c.ChannelBlockPos[1], 0);
    EXPECT_EQ(c.ChannelRxCount[1], 33);
    // The timeout is armed at 1000, and the block total is taken from TransferKB, 64 here.
    EXPECT_EQ(c.ChannelTimeout[1], 1000);
    EXPECT_EQ(c.ChannelBusy[1], 1);
    EXPECT_EQ(c.ChannelBlockTotal[1], 64);
    EXPECT_EQ(c.ChannelOpCode[1], OpReadChip); // the caller's code stays
    // The gauge restarts at 2 out of TransferKB, turns blue and is repainted.
    EXPECT_EQ(g.Progress(), 2);
    EXPECT_EQ(g.MaxValue(), 64);
    EXPECT_EQ(g.ForeColor, TColor::Blue);
    EXPECT_GT(g.RepaintCount, repaints);
    EXPECT_TRUE(s.Lines().empty());
    // Other channels are untouched.
    EXPECT_EQ(c.ChannelBusy[0], 0);
    EXPECT_EQ(c.ChannelTimeout[0], 0);
}

TEST(ChannelOps, BeginWithNothingToTransferKeepsTheGaugeInRange) {
    EngineState s;
    s.ctx().TransferKB = 0;
    // With TransferKB 0 the gauge's maximum is 0, and progress is held at 0 rather than 2 so it
    // never exceeds the maximum.
    BeginOperation(s.ctx(), 1);
    EXPECT_EQ(s.Form->GaugeBar1.MaxValue(), 0);
    EXPECT_EQ(s.Form->GaugeBar1.Progress(), 0);
}

TEST(ChannelOps, EndSetsIdleFillsTheGaugeAndWritesItsLine) {
    struct Case {
        uint8_t failed;
        TColor colour;
        const char *line;
    };
    // Status 0 succeeds, while 1 and 0x31 both fail, so any nonzero value reads as failure.
    for (const Case &t :
         {Case{0, TColor::Blue, "Operation Success!"}, Case{1, TColor::Red, "Operation Failed!"},
          Case{0x31, TColor::Red, "Operation Failed!"}}) {
        SCOPED_TRACE(t.line);
        EngineState s;
        VltContext &c = s.ctx();
        c.TransferKB = 16;
        c.ChannelOpCode[3] = OpVerify;
        BeginOperation(c, 4);
        // Channel 4 is index 3. The received count set after Begin must survive End.
        c.ChannelRxCount[3] = 5;

        EndOperation(c, 4, t.failed);

        EXPECT_EQ(c.ChannelBusy[3], 0);
        EXPECT_EQ(c.ChannelRxCount[3], 5); // what is owed may still be coming
        EXPECT_EQ(c.ChannelOpCode[3], OpIdle);
        EXPECT_EQ(s.Form->GaugeBar4.ForeColor, t.colour);
        // Progress is filled to TransferKB, 16, whatever the outcome.
        EXPECT_EQ(s.Form->GaugeBar4.Progress(), 16);
        EXPECT_EQ(s.Lines(), std::vector<std::string>{DevLine(4, t.line)});
        // End writes its outcome line but opens no dialog.
        EXPECT_TRUE(s.Dialogs.Calls.empty());
    }
}

TEST(ChannelOps, EndingTwiceWritesTwoLinesAndLeavesTheSameState) {
    EngineState s;
    VltContext &c = s.ctx();
    // Ending a channel that was never begun is allowed. Each call writes its own line, and the
    // state stays idle.
    EndOperation(c, 1, 1);
    EndOperation(c, 1, 1);
    EXPECT_EQ(s.Lines(),
              (std::vector<std::string>{DevLine(1, "Operation Failed!"), DevLine(1, "Operation Failed!")}));
    EXPECT_EQ(c.ChannelOpCode[0], OpIdle);
    EXPECT_EQ(c.ChannelBusy[0], 0);
}

TEST(ChannelOps, StatusMessagesOfEveryCode) {
    struct Case {
        uint8_t code;
        const char *text;
    };
    // Listed codes map to fixed texts, and 0xA5 gives the same text as 0x25. Other codes print in
    // decimal with a leading 0, then two-digit hex: 0x7F is 127, so it prints Code=0127(0x7F).
    const Case cases[] = {
        {0x20, "Data packet Error!"},
        {0x23, "Packet Error!"},
        {0x25, "Unknow Command!"},
        {0xA5, "Unknow Command!"},
        {0x2C, "Write EEP Memory Error!"},
        {0x2F, "OTP is Full!"},
        {0x31, "Data Verify Error!"},
        {0x34, "Chip Verify Error!"},
        {0x36, "Chip Type Error!"},
        {0x38, "Chip Error!"},
        {0x40, "Command Execute Time Out"},
        {0x45, "Command Execute Error!"},
        {0x5D, "PEC Data Error!"},
        {0x60, "Interface Error or no Chip!"},
        {0x41, "Operate Error! Code=065(0x41)"},
        {0x07, "Operate Error! Code=07(0x07)"},
        {0x01, "Operate Error! Code=01(0x01)"},
        {0x7F, "Operate Error! Code=0127(0x7F)"},
        // Unlisted codes print unmasked.
        {0xC1, "Operate Error! Code=0193(0xC1)"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.text);
        EngineState s;
        ShowStatusMessage(s.ctx(), 2, t.code);
        EXPECT_EQ(s.Dialogs.Calls, (std::vector<RecordingDialogs::Call>{{Kind::Error, t.text}}));
        EXPECT_EQ(s.Lines(), std::vector<std::string>{DevLine(2, t.text)});
    }
}

TEST(ChannelOps, SuccessStatusBeepsBeforeTheInformationBox) {
    // Codes 0 and 6 both count as success: a beep, then the Information box.
    for (uint8_t code : {uint8_t{0}, uint8_t{6}}) {
        EngineState s;
        ShowStatusMessage(s.ctx(), 1, code);
        EXPECT_EQ(s.Dialogs.Calls, (std::vector<RecordingDialogs::Call>{
                                       {Kind::Beep, ""}, {Kind::Information, "Operation Success!"}}));
        EXPECT_EQ(s.Lines(), std::vector<std::string>{DevLine(1, "Operation Success!")});
    }
}

TEST(ChannelOps, StatusLineIsWrittenOnlyAfterTheBoxCloses) {
    EngineState s;
    std::vector<size_t> linesWhileOpen;
    // WhileOpen runs while a box is shown and notes the line count. It reads 0 then and 1
    // afterwards, so the line follows the box.
    s.Dialogs.WhileOpen = [&](const RecordingDialogs::Call &) { linesWhileOpen.push_back(s.Lines().size()); };
    ShowStatusMessage(s.ctx(), 1, 0x23);
    EXPECT_EQ(linesWhileOpen, std::vector<size_t>{0});
    EXPECT_EQ(s.Lines().size(), 1u);
}
