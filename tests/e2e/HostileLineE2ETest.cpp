// One channel through the real serial component against the simulator with a
// fault on the line: the Program it hits counts a part only for its own good
// answer, and a clean Program right after succeeds at the first try.
#include <gtest/gtest.h>

#include <functional>

#include "protocol/ChannelOps.h"
#include "serial/Comm.h"
#include "tests/e2e/GangRig.h"

namespace {

struct Case {
    const char *name;
    // Arms the fault, clicks Program and leaves the channel idle.
    std::function<void(GangRig &)> play;
    uint32_t counted; // parts counted by the Program hit
};

void ProgramUntilIdle(GangRig &r) {
    r.Form().SpdBtnProg.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.Idle(1); }));
}

// Waits until the programmer said everything and the program took it.
void Drain(GangRig &r) {
    ASSERT_TRUE(r.Dev(1).WaitFor([](const TSimDevice &d) { return !d.HoldsReply(); }));
    ASSERT_TRUE(r.PumpUntilDelivered(1));
}

} // namespace

TEST(HostileLineE2E, AFaultCostsAtMostItsOwnProgramAndNeverCountsAPartWithoutItsAnswer) {
    const Case cases[] = {
        {"answer byte by byte after junk holding delimiters and a trailer",
         [](GangRig &r) {
             r.Dev(1).InjectGarbage({0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x88, 0xC0, 0x7D, 0xC0});
             r.Dev(1).InjectSplit(1, std::chrono::milliseconds(1));
             ProgramUntilIdle(r);
         },
         1},
        {"answer with a bad check word",
         [](GangRig &r) {
             r.Dev(1).InjectBadCheckWord();
             ProgramUntilIdle(r);
         },
         0},
        {"answer cut after ten bytes, then silence",
         [](GangRig &r) {
             r.Dev(1).InjectTruncate(10);
             r.Form().SpdBtnProg.Click();
             ASSERT_TRUE(r.Dev(1).WaitFor([](const TSimDevice &d) { return d.Counters().Replies >= 2; }));
             ASSERT_TRUE(r.PumpUntilDelivered(1));
             r.Ticks(kOperationTicks);
             ASSERT_TRUE(r.Idle(1));
         },
         0},
        {"answer sent twice in one write",
         [](GangRig &r) {
             r.Dev(1).InjectSecondFrame();
             ProgramUntilIdle(r);
         },
         1},
        {"answer held past the time-out",
         [](GangRig &r) {
             r.Dev(1).InjectHold();
             r.Form().SpdBtnProg.Click();
             ASSERT_TRUE(r.Dev(1).WaitFor([](const TSimDevice &d) { return d.HoldsReply(); }));
             r.Ticks(kOperationTicks);
             ASSERT_TRUE(r.Idle(1));
             r.Dev(1).ReleaseHeld();
         },
         0},
        {"line error before the answer, which then comes whole",
         [](GangRig &r) {
             r.Dev(1).InjectHold();
             r.Form().SpdBtnProg.Click();
             ASSERT_TRUE(r.Dev(1).WaitFor([](const TSimDevice &d) { return d.HoldsReply(); }));
             TComm &comm = r.Program.Comm(1);
             comm.OnReceiveError(comm, CommErrFrame);
             r.Dev(1).ReleaseHeld();
             ASSERT_TRUE(r.PumpUntil([&] { return r.Ctx().ChannelOpCode[0] == OpIdle; }));
         },
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GangRig r(1);
        r.ShowAndConnect();
        r.ChooseImageChipWithData(4);
        ProgramUntilIdle(r); // a part programmed: the buffer holds its frame's end
        // Its closing packet answered, so the fault hits the next Program.
        ASSERT_TRUE(r.Dev(1).WaitFor([](const TSimDevice &d) {
            const auto c = d.Commands();
            return !c.empty() && c.back() == 0x86 && !d.Sending();
        }));
        Drain(r);
        ASSERT_EQ(r.Ctx().ProgramCounter, 1u);
        c.play(r);
        if (::testing::Test::HasFatalFailure())
            return;
        Drain(r);
        EXPECT_EQ(r.Ctx().ProgramCounter, 1u + c.counted);
        const size_t before = r.ChannelTexts(1).size();
        ProgramUntilIdle(r);
        Drain(r);
        const auto t = r.ChannelTexts(1);
        EXPECT_EQ(
            std::vector<std::string>(t.begin() + static_cast<long>(before), t.end()),
            (std::vector<std::string>{"Do Chip Programming......",
                                      "Counter : " + std::to_string(2 + c.counted), "Operation Success!"}));
        EXPECT_EQ(r.Ctx().ProgramCounter, 2u + c.counted);
    }
}
