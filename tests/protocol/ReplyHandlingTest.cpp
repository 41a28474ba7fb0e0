/*
 * Drives whole operations through HandleResponse as the programmer would answer them. ReplyRig
 * starts an operation with StartOperation. Each Reply stores a decoded answer, runs the handler,
 * lets SendHeldRequest release a held request, and notes a new request when the wire buffer
 * changed, reading its command and parameter back from the frame header. Ok, Block and DataAnswer
 * copy the header of the last request sent, so each answer is the one the channel owes. Cases
 * cover download, program, verify, read and chip-information flows, failure statuses, and frames
 * that answer nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/Format.h"
#include "protocol/ChannelOps.h"
#include "protocol/CommandPackets.h"
#include "protocol/PortDiscovery.h"
#include "protocol/ReplyHandling.h"
#include "tests/protocol/EngineFixture.h"
#include "tests/protocol/OperationStart.h"
#include "tests/protocol/ProbeReply.h"
#include "tests/protocol/ReplyFeed.h"

using Kind = RecordingDialogs::Kind;

namespace {

// The command byte and parameter of a request sent on a channel.
struct Sent {
    uint8_t command;
    uint16_t param;
    // Defaulted equality and the printer below let EXPECT_EQ compare and show lists of requests.
    bool operator==(const Sent &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Sent &s) {
    return os << "cmd 0x" << std::hex << int(s.command) << " param " << std::dec << s.param;
}

struct ReplyRig : EngineState {
    // One list per channel, at index n-1.
    std::vector<Sent> SentPackets[4];

    // Starts an operation with its first request (never opened: sends go nowhere).
    void Start(int n, uint8_t code, uint16_t transferKB) { StartOperation(ctx(), n, code, transferKB); }
    // Hands a decoded frame to the handler, then lets a held request go, as
    // the receive path does; notes the request sent in answer, if any.
    void Reply(int n, const std::vector<uint8_t> &packet) {
        const size_t k = static_cast<size_t>(n - 1);
        // The wire buffer is copied before handling, so a change afterwards means a request went
        // out. A resend of identical bytes would go unnoticed.
        const auto wire = ctx().WireBuf[k];
        HandleResponse(ctx(), n, PutDecoded(ctx(), n, packet));
        SendHeldRequest(ctx(), n);
        if (ctx().WireBuf[k] != wire) {
            const auto h = LastSentHeader(ctx(), n);
            // The parameter is little-endian in header bytes 1 and 2: h[1]=0x04 and h[2]=0x00 give
            // 4.
            SentPackets[k].push_back({h[0], static_cast<uint16_t>(h[1] | h[2] << 8)});
        }
    }
    // The programmer's answer to the request channel n sent last.
    std::vector<uint8_t> Ok(int n, uint8_t status = 0) const { return StatusAnswer(*Ctx, n, status); }
    uint8_t Op(int n) const { return Ctx->ChannelOpCode[static_cast<size_t>(n - 1)]; }
    bool Busy(int n) const { return Ctx->ChannelBusy[static_cast<size_t>(n - 1)] != 0; }
};

} // namespace

TEST(ReplyHandling, DownloadStepsThroughTheBlocksAndClosesAfterTheEnd) {
    struct Case {
        uint8_t imageFlag;
        uint16_t transferKB;
        std::vector<uint16_t> blocks;
    };
    // Blocks are 4 KB and are named by their KB offset. 8 KB gives offsets 0 and 4, 5 KB rounds up
    // to the same two, 0 KB still sends one, and 64 KB gives sixteen.
    const Case cases[] = {
        {1, 8, {0, 4}},
        {1, 5, {0, 4}}, // a remainder is one more block
        {1, 0, {0}},    // at least one block
        {1, 64, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60}},
        {0, 16, {0}}, // a register or command list is one block
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(testing::Message() << "image " << int(t.imageFlag) << " KB " << t.transferKB);
        ReplyRig r;
        r.ctx().MemoryImageFlag = t.imageFlag;
        r.Start(2, OpSetup, t.transferKB);
        std::vector<int> gauge;
        // The setup answer switches the op to OpDataBlocks and sends block 0.
        r.Reply(2, r.Ok(2)); // setup accepted
        EXPECT_EQ(r.Op(2), OpDataBlocks);
        gauge.push_back(r.Form->GaugeBar2.Progress());
        for (size_t b = 0; b < t.blocks.size(); ++b) {
            EXPECT_TRUE(r.Busy(2));
            // Each block's answer sends the next block. The last block's answer sends the closing
            // packet and ends the operation.
            r.Reply(2, r.Ok(2, 6)); // 6 is success too
            gauge.push_back(r.Form->GaugeBar2.Progress());
        }
        std::vector<Sent> want;
        for (uint16_t b : t.blocks)
            want.push_back({0x55, b});
        want.push_back({0x8A, 0x4552}); // closing packet: "RE" where the parameter sits
        EXPECT_EQ(r.SentPackets[1], want);
        EXPECT_EQ(r.Op(2), OpIdle);
        EXPECT_FALSE(r.Busy(2));
        EXPECT_EQ(r.Lines().back(), DevLine(2, "Operation Success!"));
        // 4 after the setup, the next block's end after each block, full at the end.
        const int full = r.Form->GaugeBar2.MaxValue();
        // Expected gauge: min(4, max) after setup, then min(next offset + 4, max) after each block
        // but the last, then max. For 5 KB that is 4, then min(8, 5) = 5, then 5.
        std::vector<int> wantGauge{std::min(4, full)};
        for (size_t b = 0; b + 1 < t.blocks.size(); ++b)
            wantGauge.push_back(std::min(t.blocks[b + 1] + 4, full));
        wantGauge.push_back(full);
        EXPECT_EQ(gauge, wantGauge);
        EXPECT_TRUE(r.Dialogs.Calls.empty());
    }
}

TEST(ReplyHandling, DownloadGaugeGoesTwoFourEightAndStaysFull) {
    ReplyRig r;
    r.ctx().MemoryImageFlag = 1;
    r.Start(1, OpSetup, 8);
    std::vector<int> seen{r.Form->GaugeBar1.Progress()};
    for (int i = 0; i < 3; ++i) {
        r.Reply(1, r.Ok(1));
        seen.push_back(r.Form->GaugeBar1.Progress());
    }
    // Begin sets 2, the setup answer 4, block 0's answer min(4 + 4, 8) = 8, and the last answer
    // leaves it full.
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 8, 8}));
}

TEST(ReplyHandling, ProgramCountsOnEveryChannelInReplyOrder) {
    ReplyRig r;
    for (int n = 1; n <= 4; ++n)
        r.Start(n, OpProgram, 4);
    int counter = 0;
    // ProgramCounter is shared across channels and counts answers in the order they arrive, not by
    // channel number.
    for (int n : {3, 1, 4, 2}) {
        const size_t before = r.Lines().size();
        r.Reply(n, r.Ok(n));
        ++counter;
        EXPECT_EQ(r.LinesFrom(before),
                  (std::vector<std::string>{DevLine(n, "Counter : " + std::to_string(counter)),
                                            DevLine(n, "Operation Success!")}));
        // A program answer sends one closing packet, carrying the same parameter as a download's.
        EXPECT_EQ(r.SentPackets[n - 1], (std::vector<Sent>{{0x86, 0x4552}}));
        EXPECT_EQ(r.Op(n), OpIdle);
    }
    EXPECT_EQ(r.ctx().ProgramCounter, 4u);
    // The count carries on over later commands. Program clicked again before
    // the closing packet was answered sends the probe, and goes once both
    // answers came.
    const auto closingAnswer = r.Ok(2);
    r.Start(2, OpProgram, 4);
    EXPECT_TRUE(std::equal(kProbeFrame.begin(), kProbeFrame.end(), r.ctx().WireBuf[1].begin()));
    // The late closing answer sends nothing new and does not count.
    r.Reply(2, closingAnswer);
    EXPECT_EQ(r.SentPackets[1].size(), 1u);
    EXPECT_EQ(r.ctx().ProgramCounter, 4u);
    // The probe's answer releases the held program request, command 0x95 with parameter 0.
    r.Reply(2, ProbeReply("Pelmor200VLT"));
    EXPECT_EQ(r.SentPackets[1].back(), (Sent{0x95, 0}));
    r.Reply(2, r.Ok(2));
    // The counter line comes second to last, before the success line.
    EXPECT_EQ(r.Lines()[r.Lines().size() - 2], DevLine(2, "Counter : 5"));
}

TEST(ReplyHandling, BadReplyEndsThatChannelOnlyAndShowsItsStatus) {
    struct Case {
        uint8_t status;
        bool broken; // wrong check word
        const char *text;
    };
    // A flipped check word gives the packet error. Every other case carries a status whose text
    // must appear.
    const Case cases[] = {
        {0, true, "Packet Error!"},
        {0x60, false, "Interface Error or no Chip!"},
        {0xA5, false, "Unknow Command!"},
        {0x41, false, "Operate Error! Code=065(0x41)"},
        // The top bit over a success code is still a failure: never the success box.
        {0x86, false, "Operate Error! Code=0134(0x86)"},
        {0x80, false, "Operate Error! Code=0128(0x80)"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.text);
        ReplyRig r;
        // Two channels run, so the test can show the failure stays on channel 3.
        r.Start(1, OpProgram, 4);
        r.Start(3, OpProgram, 4);
        const size_t before = r.Lines().size();
        auto reply = r.Ok(3, t.status);
        // Flipping the last byte breaks the check word.
        if (t.broken)
            reply.back() ^= 0x01;
        r.Reply(3, reply);
        EXPECT_EQ(r.LinesFrom(before),
                  (std::vector<std::string>{DevLine(3, "Operation Failed!"), DevLine(3, t.text)}));
        EXPECT_EQ(r.Dialogs.Calls, (std::vector<RecordingDialogs::Call>{{Kind::Error, t.text}}));
        EXPECT_EQ(r.Form->GaugeBar3.ForeColor, TColor::Red);
        EXPECT_EQ(r.Op(3), OpIdle);
        // A failed answer sends no closing packet and is not counted.
        EXPECT_TRUE(r.SentPackets[2].empty());
        EXPECT_EQ(r.ctx().ProgramCounter, 0u);
        // Channel 1 goes on.
        EXPECT_TRUE(r.Busy(1));
        r.Reply(1, r.Ok(1));
        EXPECT_EQ(r.ctx().ProgramCounter, 1u);
    }
}

TEST(ReplyHandling, FrameTooShortToBeTheReplyChangesNothing) {
    ReplyRig r;
    r.Start(1, OpVerify, 4);
    // Nine bytes are too short to be any reply. The verify keeps running, and the real answer that
    // follows is still taken; its 0x31 status ends it.
    const std::vector<uint8_t> fragment = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const size_t lines = r.Lines().size();
    r.Reply(1, fragment);
    EXPECT_EQ(r.Op(1), OpVerify);
    EXPECT_TRUE(r.Busy(1));
    EXPECT_EQ(r.Lines().size(), lines);
    EXPECT_TRUE(r.Dialogs.Calls.empty());
    // The answer that still comes is taken.
    r.Reply(1, r.Ok(1, 0x31));
    EXPECT_EQ(r.Lines().back(), DevLine(1, "Data Verify Error!"));
}

namespace {

// An image of `size` bytes in DataBuffer; the chip's copy of one 4 KB block.
struct VerifyRig : ReplyRig {
    explicit VerifyRig(uint16_t size) {
        ctx().MemoryImageFlag = 1;
        ctx().RecordCount = size;
        // i*7+3 wraps at 256, so the blocks differ from one another. RecordCount is the image
        // length in bytes.
        for (size_t i = 0; i < kBufferSize; ++i)
            ctx().DataBuffer[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // Channel n's answer: the image's block at `kb`.
    std::vector<uint8_t> Block(int n, uint16_t kb) const {
        // The offset is kb*1024 wrapped to the buffer size, so block 4 starts at byte 4096.
        const size_t base = kb * 1024u % kBufferSize;
        return DataAnswer(*Ctx, n, std::span<const uint8_t>(Ctx->DataBuffer).subspan(base, 4096));
    }
};

} // namespace

TEST(ReplyHandling, VerifyComparesOnlyTheLoadedImage) {
    struct Case {
        uint16_t transferKB;
        std::vector<uint16_t> requested; // blocks asked for after the first
    };
    for (const Case &t : {Case{8, {4}}, Case{12, {4, 8}}}) {
        SCOPED_TRACE(t.transferKB);
        // The image is 4100 bytes, so only 4 bytes of the second block are compared. Payload byte
        // 4 is image byte 4100, just past the end.
        VerifyRig r(4100);
        r.Start(4, OpVerify, t.transferKB);
        r.Reply(4, r.Block(4, 0));
        auto second = r.Block(4, 4);
        second[kPktPayload + 4] ^= 0xFF; // beyond the image: not compared
        SealPacket(second);
        r.Reply(4, second);
        // With 12 KB a third block is still asked for and answered, though none of it is compared.
        if (t.transferKB == 12) {
            std::vector<uint8_t> garbage(4096, 0x5A); // wholly beyond the image
            r.Reply(4, DataAnswer(r.ctx(), 4, garbage));
        }
        std::vector<Sent> want;
        for (uint16_t b : t.requested)
            want.push_back({0x9B, b});
        EXPECT_EQ(r.SentPackets[3], want);
        // The last two lines are the verify's success and the operation's end.
        EXPECT_EQ(r.LinesFrom(r.Lines().size() - 2),
                  (std::vector<std::string>{DevLine(4, "Chip Data Verify Success!"),
                                            DevLine(4, "Operation Success!")}));
        EXPECT_EQ(r.Op(4), OpIdle);
        EXPECT_TRUE(r.Dialogs.Calls.empty());
    }
}

TEST(ReplyHandling, VerifyReportsTheFirstDifferenceAndStops) {
    VerifyRig r(0x8000);
    r.Start(1, OpVerify, 32);
    r.Reply(1, r.Block(1, 0));
    auto block = r.Block(1, 4);
    // The second block starts at 0x1000, so image address 0x1234 is payload offset 0x234. The
    // buffer and the chip are given different values there.
    const size_t at = 0x1234 - 0x1000;
    r.ctx().DataBuffer[0x1234] = 0xAB;
    block[kPktPayload + at] = 0xCD;
    block[kPktPayload + at + 1] ^= 0x10; // a later difference is not reported
    SealPacket(block);
    const size_t before = r.Lines().size();
    r.Reply(1, block);
    EXPECT_EQ(r.LinesFrom(before),
              (std::vector<std::string>{DevLine(1, "Verify Error! Address=0x1234,Buffer=0xAB,Chip=0xCD."),
                                        DevLine(1, "Operation Failed!")}));
    // Only the second block was asked for. The mismatch stops the verify before any third request.
    EXPECT_EQ(r.SentPackets[0], (std::vector<Sent>{{0x9B, 4}}));
    EXPECT_EQ(r.Op(1), OpIdle);
    EXPECT_EQ(r.Form->GaugeBar1.ForeColor, TColor::Red);
    // A verify mismatch is logged and turns the gauge red, but opens no dialog.
    EXPECT_TRUE(r.Dialogs.Calls.empty());
}

TEST(ReplyHandling, LateReplyAfterALineErrorIsStillTheOperationsReply) {
    ReplyRig r;
    r.Start(2, OpProgram, 4);
    // The op code still says program, so the answer is handled as program's even though Busy is 0.
    r.ctx().ChannelBusy[1] = 0; // what a line error leaves
    r.Reply(2, r.Ok(2));
    EXPECT_EQ(r.ctx().ProgramCounter, 1u);
    EXPECT_EQ(r.Op(2), OpIdle);
}

TEST(ReplyHandling, IdleChannelTakesFramesAsProgressReportsWithoutADialog) {
    ReplyRig r;
    // An idle, connected channel: stray or broken frames must open no dialog and leave the op
    // idle.
    r.ctx().ChannelOpCode[1] = OpIdle;
    r.ctx().ChannelConnected[1] = 1;
    auto broken = StrayReply(0x60);
    broken.back() ^= 0xFF;
    r.Reply(2, broken);
    r.Reply(2, StrayReply(0x25));
    EXPECT_TRUE(r.Dialogs.Calls.empty());
    EXPECT_EQ(r.Op(2), OpIdle);
    // A zero-sum header is a report: stage 0x10 writes its line.
    std::vector<uint8_t> report = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Byte 7 makes bytes 0-7 sum to 0 mod 256: 0x10 + 0xF0 = 0x100.
    report[7] = static_cast<uint8_t>(0x100 - 0x10);
    r.Reply(2, report);
    EXPECT_EQ(r.Lines().size(), 1u);
    EXPECT_TRUE(r.Dialogs.Calls.empty());
}

TEST(ReplyHandling, ChipInformationGoesToTheFamilysPrinterAndEndsOnce) {
    struct Case {
        uint8_t family;
        std::vector<uint8_t> payload;
        const char *last;
    };
    // Families 48 and 0 end in success, while family 5 fails.
    const Case cases[] = {
        {48, {0x12, 0x34, 0x00, 0x3F, 0x00}, "Operation Success!"},
        {5, {0x21, 0x00, 0x00, 0x01}, "Operation Failed!"}, // not identified
        {0, {0x70, 0x01, 0x34, 0x12}, "Operation Success!"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(int(t.family));
        ReplyRig r;
        r.ctx().ChipFamily = t.family;
        r.Start(1, OpReadInfo, 4);
        auto payload = t.payload;
        // The payload is padded with zeros to 40 bytes.
        payload.resize(40, 0);
        r.Reply(1, ReplyWithHeader(LastSentHeader(r.ctx(), 1), payload));
        ASSERT_GE(r.Lines().size(), 3u);
        EXPECT_EQ(r.Lines().front(), DevLine(1, "Read Chip Information as below:"));
        EXPECT_EQ(r.Lines().back(), DevLine(1, t.last));
        // Counting end lines proves the operation ended exactly once, whichever family printer
        // ran.
        size_t ends = 0;
        for (const auto &l : r.Lines())
            ends += l == DevLine(1, "Operation Success!") || l == DevLine(1, "Operation Failed!");
        EXPECT_EQ(ends, 1u);
        EXPECT_EQ(r.Op(1), OpIdle);
    }
}

TEST(ReplyHandling, RegisterVerifyIsEndedByTheFamilysRoutine) {
    ReplyRig r;
    // For family 48 with nothing to compare, its routine writes two lines and the Information box,
    // and ending the operation adds a third line.
    r.ctx().MemoryImageFlag = 0;
    r.ctx().ChipFamily = 48;
    r.ctx().RecordCount = 0; // nothing to compare
    r.Start(3, OpVerify, 4);
    r.Reply(3, DataAnswer(r.ctx(), 3, std::vector<uint8_t>(4096, 0)));
    EXPECT_EQ(r.Op(3), OpIdle);
    EXPECT_EQ(r.Lines(),
              (std::vector<std::string>{DevLine(3, "Chip Verify Success!"), DevLine(3, "Operation Success!"),
                                        DevLine(3, "Operation Success!")}));
    EXPECT_EQ(r.Dialogs.Texts(Kind::Information), std::vector<std::string>{"Operation Success!"});

    // Family 224 compares nothing: the operation waits for its time-out.
    ReplyRig q;
    // For family 224 the answer leaves the verify busy with a full gauge and no line.
    q.ctx().MemoryImageFlag = 0;
    q.ctx().ChipFamily = 224;
    q.Start(1, OpVerify, 4);
    q.Reply(1, DataAnswer(q.ctx(), 1, std::vector<uint8_t>(4096, 0)));
    EXPECT_EQ(q.Op(1), OpVerify);
    EXPECT_TRUE(q.Busy(1));
    EXPECT_EQ(q.Form->GaugeBar1.Progress(), q.Form->GaugeBar1.MaxValue());
    EXPECT_TRUE(q.Lines().empty());
}

TEST(ReplyHandling, ReadChipOfRegisterDataTakesTheOneReply) {
    ReplyRig r;
    r.ctx().MemoryImageFlag = 0;
    r.ctx().ChipFamily = 48;
    r.ctx().RecordCount = 2;
    r.Start(1, OpReadChip, 4);
    std::vector<uint8_t> data(4096);
    // The uint8_t values wrap after 255, so the 4096 bytes repeat 1..255, 0.
    std::iota(data.begin(), data.end(), uint8_t{1});
    r.Reply(1, DataAnswer(r.ctx(), 1, data));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), r.ctx().ReadBuffer.begin()));
    EXPECT_EQ(r.ctx().ReadDataValid, 1);
    ASSERT_GE(r.Lines().size(), 2u);
    EXPECT_EQ(r.Lines()[0], DevLine(1, "Chip Memory Data Read out!"));
    EXPECT_EQ(r.Lines()[1], DevLine(1, "Operation Success!"));
    EXPECT_TRUE(r.SentPackets[0].empty());
}

TEST(ReplyHandling, ReadChipOfAnImageFillsTheReadBufferBlockByBlock) {
    ReplyRig r;
    r.ctx().MemoryImageFlag = 1;
    r.Start(1, OpReadChip, 64);
    std::vector<uint8_t> chip(kBufferSize);
    // i*13 repeats every 4096 bytes, so i>>12 adds the block number to keep each block different.
    for (size_t i = 0; i < chip.size(); ++i)
        chip[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
    // Block 0 came from Start, so the requests run from 4 to 60.
    for (uint16_t kb = 0; kb < 64; kb += 4)
        r.Reply(1, DataAnswer(r.ctx(), 1, std::span<const uint8_t>(chip).subspan(kb * 1024u, 4096)));
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), r.ctx().ReadBuffer.begin()));
    std::vector<Sent> want;
    for (uint16_t kb = 4; kb < 64; kb += 4)
        want.push_back({0x9B, kb});
    EXPECT_EQ(r.SentPackets[0], want);
    EXPECT_EQ(r.Lines()[0], DevLine(1, "Chip Memory Data Read out!"));
    EXPECT_EQ(r.Lines()[1], DevLine(1, "Operation Success!"));
    EXPECT_EQ(r.Op(1), OpIdle);
}

TEST(ReplyHandling, ReadChecksumsCoverWhatWasReadWhateverTheNextCommandSized) {
    ReplyRig r;
    r.ctx().MemoryImageFlag = 1;
    r.Start(1, OpReadChip, 8);
    std::vector<uint8_t> chip(8192);
    for (size_t i = 0; i < chip.size(); ++i)
        chip[i] = static_cast<uint8_t>(i * 29 + 5);
    r.Reply(1, DataAnswer(r.ctx(), 1, std::span<const uint8_t>(chip).subspan(0, 4096)));
    // TransferKB drops to 4 between the two answers. The checksum must still cover all 8192 bytes
    // read, 0 through 8191.
    r.ctx().TransferKB = 4; // as a Program click on the other channels leaves it
    r.Reply(1, DataAnswer(r.ctx(), 1, std::span<const uint8_t>(chip).subspan(4096, 4096)));
    const std::string acc = Stamp() + Format("Read Data ACC CheckSum = 0x%0.4x", SumFrom(chip, 0, 8191, 0));
    EXPECT_NE(std::find(r.Lines().begin(), r.Lines().end(), acc), r.Lines().end());
}

TEST(ReplyHandling, ShortReplyIsNeverTakenAsChipData) {
    struct Case {
        uint8_t imageFlag;
        uint8_t code;
    };
    for (const Case &t : {Case{1, OpVerify}, Case{1, OpReadChip}, Case{0, OpReadChip}}) {
        SCOPED_TRACE(testing::Message() << "image " << int(t.imageFlag) << " code " << int(t.code));
        ReplyRig r;
        r.ctx().MemoryImageFlag = t.imageFlag;
        r.ctx().ChipFamily = 48;
        // RecordCount 4096 asks for a full block, so 100 bytes cannot pass as the data.
        r.ctx().RecordCount = 4096;
        r.Start(1, t.code, 8);
        // Its own answer, a good check word, 100 data bytes.
        r.Reply(1, ReplyWithHeader(LastSentHeader(r.ctx(), 1), std::vector<uint8_t>(100, 0x77)));
        // The short answer fails as a data packet error before any byte reaches ReadBuffer, and no
        // further request goes out.
        EXPECT_EQ(r.Lines(), (std::vector<std::string>{DevLine(1, "Operation Failed!"),
                                                       DevLine(1, "Data packet Error!")}));
        EXPECT_EQ(r.ctx().ReadDataValid, 0);
        EXPECT_EQ(r.ctx().ReadBuffer[0], 0);
        EXPECT_TRUE(r.SentPackets[0].empty());
        EXPECT_EQ(r.Op(1), OpIdle);
    }
}
