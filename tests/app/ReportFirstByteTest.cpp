// A progress report counts by its sum alone, whatever its first byte: it
// counts once, as soon as its closing delimiter is in, after any frame that
// is not taken, with or without the trailers, however the reads cut it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ReceiveEvents.h"
#include "protocol/ChannelOps.h"
#include "protocol/CommandPackets.h"
#include "protocol/Frame.h"
#include "tests/protocol/EngineFixture.h"
#include "tools/devsim/SimPackets.h"

namespace {

// Channel numbers are 1-based, so every per-channel array below is indexed with kChannel - 1.
constexpr int kChannel = 2;

// A completed run's report (OK) opening with `lead`.
std::vector<uint8_t> ReportWithLead(uint8_t lead) {
    return SimProgressReport(0xF0, 6, 0, 0, lead);
}

// Drops the last kFrameTrailerLength bytes, so the frame must be at least that long.
std::vector<uint8_t> WithoutTrailer(std::vector<uint8_t> frame) {
    frame.resize(frame.size() - kFrameTrailerLength);
    return frame;
}

// One kind of frame that reaches the idle channel just before the report; make may first change
// the context so that the frame's reply is one the channel owes.
struct Before {
    const char *name;
    // The frame on the wire, with its trailer; set up what the channel owes.
    std::vector<uint8_t> (*make)(VltContext &ctx);
};

// A request header the channel never sent, used to build a reply that answers nothing owed.
const std::vector<uint8_t> kProgramRequest = {CmdProgram, 0, 0, 0x3B, 0x50, 1, 0, 0};

} // namespace

TEST(ReportFirstByte, EveryReportCountsOnceAsSoonAsItsClosingDelimiterIsIn) {
    // Ordinary first bytes alongside ones equal to the delimiter, escape and trailer values.
    const uint8_t leads[] = {0x00, 0x88, kFrameDelimiter, kFrameEscape, kFrameTrailerByte};
    const Before befores[] = {
        {"a stray reply", [](VltContext &) { return SimFrame(SimStatusReply(kProgramRequest, 0)); }},
        {"the closing packet's reply",
         [](VltContext &ctx) {
             // Sending the close packet leaves the channel owing a reply; its header, copied from
             // PacketBuf, lets the simulated reply match it.
             SendShortPacket(ctx, kChannel, CmdCloseProgram);
             std::vector<uint8_t> request(ctx.PacketBuf[kChannel - 1].begin(),
                                          ctx.PacketBuf[kChannel - 1].begin() + kPktHeaderSize);
             return SimFrame(SimStatusReply(request, 0));
         }},
        {"a short frame",
         [](VltContext &) {
             return std::vector<uint8_t>{
                 kFrameDelimiter, 0x11, 0x22, 0x33, kFrameDelimiter, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
         }},
        {"a damaged report",
         [](VltContext &) {
             auto p = ReportWithLead(0x88);
             // Flipping one bit moves the 8-bit sum by 0x40, so the sum no longer passes.
             p[2] ^= 0x40; // its sum fails
             return SimFrame(p);
         }},
    };
    size_t cases = 0;
    for (const Before &before : befores)
        for (const uint8_t lead : leads)
            for (const bool frameTrailer : {true, false})
                for (const bool reportTrailer : {true, false}) {
                    SCOPED_TRACE(std::string(before.name) + ", lead " + std::to_string(lead) +
                                 (frameTrailer ? "" : ", no trailer after it") +
                                 (reportTrailer ? "" : ", the report without its trailer"));
                    const auto report = SimFrame(ReportWithLead(lead));
                    // Where the report's closing delimiter lies in the stream.
                    size_t closing = 0;
                    std::vector<uint8_t> stream;
                    // A fresh engine for each cut, and the stream is rebuilt inside because make
                    // needs that engine's context; the loop ends once cut passes the stream's full
                    // length, covering every cut from 0 to the end.
                    for (size_t cut = 0;; ++cut) {
                        EngineState r;
                        VltContext &ctx = r.ctx();
                        ctx.ChannelConnected[kChannel - 1] = 1;
                        ctx.ChannelOpCode[kChannel - 1] = OpIdle;
                        const auto first = before.make(ctx);
                        stream = frameTrailer ? first : WithoutTrailer(first);
                        // Index of the report's closing delimiter, the same whether or not its
                        // trailer is sent: with a 10-byte first frame, a 20-byte report and a
                        // 5-byte trailer it is 10 + 20 - 5 - 1 = 24.
                        closing = stream.size() + report.size() - kFrameTrailerLength - 1;
                        stream.insert(stream.end(), report.begin(),
                                      reportTrailer ? report.end() : report.end() - kFrameTrailerLength);
                        if (cut > stream.size())
                            break;
                        ++cases;
                        SPxCommReceiveData(ctx, kChannel, stream.data(), static_cast<uint16_t>(cut));
                        // The first read holds the closing delimiter only when cut > closing, and
                        // only then may the result already count.
                        EXPECT_EQ(ctx.ChannelOkCount[kChannel - 1], cut > closing ? 1u : 0u)
                            << "cut at " << cut;
                        SPxCommReceiveData(ctx, kChannel, stream.data() + cut,
                                           static_cast<uint16_t>(stream.size() - cut));
                        EXPECT_EQ(ctx.ChannelOkCount[kChannel - 1], 1u) << "cut at " << cut;
                        EXPECT_EQ(ctx.ChannelNgCount[kChannel - 1], 0u) << "cut at " << cut;
                        EXPECT_EQ(ctx.TotalOkCount, 1u) << "cut at " << cut;
                        // Stops at the first failing cut so one fault does not flood the output.
                        if (::testing::Test::HasFailure())
                            return;
                    }
                }
    // Stores the number of cuts tried as a property of the test in its report.
    RecordProperty("cases", static_cast<int>(cases));
}
