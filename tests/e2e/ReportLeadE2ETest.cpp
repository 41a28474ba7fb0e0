// Programmers whose reports open with 0xFF, the trailer's byte: after a
// download, whose closing packet's answer is a frame the program does not
// take, every stand-alone run is still counted.
#include <gtest/gtest.h>

#include "platform/Format.h"
#include "tests/e2e/GangRig.h"
#include "tests/e2e/StandAloneRuns.h"

namespace {

constexpr uint8_t kLead = 0xFF;

TSimOptions LeadOptions() {
    TSimOptions opt;
    opt.ReportLead = kLead;
    return opt;
}

} // namespace

TEST(ReportLeadE2E, RunsWhoseReportsOpenWith0xFFAreAllCountedAfterADownload) {
    constexpr uint32_t kRuns = 5;
    GangRig r(4, LeadOptions());
    r.ShowAndConnect();
    r.ChooseImageChipWithData(8);
    r.Form().SpdBtnDownLoad.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.AllIdle(); }));
    for (int n = 1; n <= kChannels; ++n) {
        SCOPED_TRACE(n);
        // The closing packet's answer is in and was not taken.
        ASSERT_TRUE(r.Dev(n).WaitFor([](const TSimDevice &d) {
            const auto c = d.Commands();
            return !c.empty() && c.back() == 0x8A && d.Counters().Replies >= 5;
        }));
        ASSERT_TRUE(r.PumpUntilDelivered(n));
        EXPECT_EQ(r.ChannelTexts(n).back(), "Operation Success!");
    }
    r.Form().InfoMemo.Clear();
    const uint8_t results[kRuns] = {6, 0x1E, 6, 0x2C, 6};
    for (int n = 1; n <= kChannels; ++n)
        for (uint8_t result : results)
            r.Dev(n).SendStandAloneRun(result, 2);
    ASSERT_TRUE(EveryChannelCounted(r, kRuns))
        << "counted OK " << r.Ctx().TotalOkCount << " NG " << r.Ctx().TotalNgCount;
    for (int n = 1; n <= kChannels; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(r.PumpUntilDelivered(n));
        EXPECT_EQ(r.Ctx().ChannelOkCount[r.k(n)], 3u);
        EXPECT_EQ(r.Ctx().ChannelNgCount[r.k(n)], 2u);
        size_t completed = 0;
        for (const auto &t : r.ChannelTexts(n))
            completed += t.find("Progrmming Completed") != std::string::npos;
        EXPECT_EQ(completed, kRuns) << "each run once";
        EXPECT_EQ(r.Ctx().ChannelBusy[r.k(n)], 0);
    }
    EXPECT_EQ(r.Ctx().TotalOkCount, 12u);
    EXPECT_EQ(r.Ctx().TotalNgCount, 8u);
    EXPECT_TRUE(r.Dialogs.Calls.empty());
}

// The demo's simulator told to open its reports with 0xFF: its timed runs,
// OK and NG in turn, are each counted (a lost one would show as the same
// verdict twice in a row).
TEST(ReportLeadE2E, TheSimulatorsOptionOpensEveryReportWith0xFFAndEachRunCounts) {
    constexpr size_t kRuns = 6;
    GangRig r(0);
    TDevSimProcess sim;
    ASSERT_NO_FATAL_FAILURE(sim.Start(r, {"--reports", "1", "--runs", "3", "--report-lead", "0xFF"}));
    r.ChooseImageChipWithData(8);
    r.Form().SpdBtnDownLoad.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.AllIdle(); }));
    const size_t from = r.Lines().size();
    ASSERT_TRUE(r.PumpUntil(
        [&] {
            for (int n = 1; n <= kChannels; ++n) {
                size_t done = 0;
                for (size_t i = from; i < r.Lines().size(); ++i)
                    done += r.Lines()[i].find(Format("Channel %d : Progrmming Completed", n)) !=
                            std::string::npos;
                if (done < kRuns)
                    return false;
            }
            return true;
        },
        60000));
    for (int n = 1; n <= kChannels; ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::string> done = CompletedTexts(r, n);
        ASSERT_GE(done.size(), kRuns);
        for (size_t i = 1; i < done.size(); ++i)
            EXPECT_NE(done[i], done[i - 1]) << "a run was lost before run " << i;
    }
}
