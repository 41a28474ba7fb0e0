// What the operator sees when the programmer answers late, twice, with a
// failure, or answers a closing packet after the next command was clicked,
// and when the operator clicks while an operation runs. Each row once let a
// reply count for a request it did not answer: a part counted that was never
// programmed, another part's data compared, a read-back block stored at the
// wrong place, a rejection dropped on an idle channel.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/CommandButtons.h"
#include "tests/app/GangBench.h"

namespace {

// Five ticks past the time-out, so a late answer lands just after the operation has been given up
// on and, in the rows that click at once, inside the next one.
constexpr int kLate = kOperationTicks + 5; // answered 10.05 s after it was asked

// Keeps the index of the first line that matters, so each row judges only what its last step wrote
// and not the lines of the steps that set it up.
struct Bench : TGangBench {
    size_t From = 0;
    void Mark() { From = Lines().size(); }
    bool Shows(const std::string &text) const {
        const auto since = LinesFrom(From);
        return std::any_of(since.begin(), since.end(),
                           [&](const std::string &l) { return l.find(text) != std::string::npos; });
    }
    // Counts lines holding the text since the mark, for rows where a message shown twice is as
    // wrong as one missing.
    size_t CountSince(const std::string &text) const {
        const auto since = LinesFrom(From);
        return static_cast<size_t>(std::count_if(since.begin(), since.end(), [&](const std::string &l) {
            return l.find(text) != std::string::npos;
        }));
    }
    // The chip in the socket holds the loaded data, or is blank.
    void PartWithData() {
        // Copying the loaded image into model 1's chip makes a verify or read of that part agree
        // with the buffer; any other outcome comes from a misrouted reply.
        std::copy_n(Ctx->DataBuffer.begin(), kSimImageSize, Model(1).Brain.Chip.Image.begin());
    }
    // 0xFF in every cell differs from loaded data at its first byte, which yields the verify error
    // row 2 expects.
    void BlankPart() { std::fill(Model(1).Brain.Chip.Image.begin(), Model(1).Brain.Chip.Image.end(), 0xFF); }
    // Queues an answer plan for a later request the predicate picks, after any plans already
    // queued.
    void Next(std::function<bool(const TModelRequest &)> which, TAnswerPlan plan) {
        Model(1).Next.emplace_back(std::move(which), plan);
    }
    // Ticks until the operation is over and the programmer owes nothing.
    void Finish() { ASSERT_TRUE(Settle(1)) << "channel 1 never came to rest"; }
};

// One scenario: play sets it up and calls Mark(), shown and notShown are checked as substrings of
// the lines after the mark, and check, when set, looks at state.
struct Row {
    const char *name;
    // The scenario; it calls Mark() where the step whose outcome counts begins.
    std::function<void(Bench &)> play;
    std::vector<std::string> shown;    // texts among the lines since the mark
    std::vector<std::string> notShown; // texts none of those lines holds
    std::function<void(Bench &)> check = {};
};

// Only the delay is set; the other fields keep their defaults.
TAnswerPlan Late() {
    return {kLate};
}
// A reply after delay ticks, one tick by default, that carries the given status.
TAnswerPlan Failing(uint8_t status, int delay = 1) {
    TAnswerPlan p;
    p.Delay = delay;
    p.Status = status;
    return p;
}

} // namespace

// Every row runs on a new bench, so no plan, line or count carries over from one row to the next.
TEST(OwedAnswers, EachReplyCountsOnlyForTheRequestItAnswers) {
    const Row rows[] = {
        {"1: verify answered after its time-out, Program clicked at once, the part cannot be written",
         [](Bench &b) {
             b.PartWithData();
             b.Next(Asks(CmdVerifyRead), Late());
             b.Next(Asks(CmdProgram), Failing(0x2C));
             b.Click(SpdBtnVerifyClick);
             b.Ticks(kOperationTicks);
             // The verify must have been given up on before Program is clicked; otherwise the late
             // answer would not be owed across operations.
             ASSERT_TRUE(b.Texts(1).back() == "Operation Failed!");
             b.Mark();
             // The late verify answer comes a few ticks after this click, while Program waits for
             // its own reply.
             b.Tick();
             b.Click(SpdBtnProgClick);
             b.Finish();
         },
         {"Write EEP Memory Error!", "Operation Failed!"},
         {"Counter", "Operation Success!"}},
        {"2: part A's verify answer late, blank part B put in, Verify again",
         [](Bench &b) {
             b.PartWithData();
             b.Next(Asks(CmdVerifyRead), Late());
             b.Click(SpdBtnVerifyClick);
             // One tick lets the verify read part A before it is blanked, so the owed answer holds
             // A's data while the second Verify compares B.
             b.Tick(); // part A is read
             b.BlankPart();
             b.Ticks(kOperationTicks);
             b.Mark();
             b.Click(SpdBtnVerifyClick);
             b.Finish();
         },
         {"Verify Error! Address=0x0000,Buffer=0x01,Chip=0xFF.", "Operation Failed!"},
         {"Verify Success!", "Operation Success!"}},
        {"3: Read Chip of 8 KB times out, Read Chip again",
         [](Bench &b) {
             b.PartWithData();
             // Only block 0's answer is late, so the first read times out on it.
             b.Next(Asks(CmdVerifyRead, 0), Late());
             b.Click(SpeedButtonRDClick);
             b.Ticks(kOperationTicks + 1);
             b.Mark();
             b.Click(SpeedButtonRDClick);
             b.Finish();
         },
         {"Chip Memory Data Read out!", "Operation Success!"},
         {"Operation Failed!"},
         [](Bench &b) {
             EXPECT_EQ(b.CountSince("Chip Memory Data Read out!"), 1u);
             // If the late block 0 answer had been stored during the second read, this range would
             // differ from the chip.
             EXPECT_TRUE(std::equal(b.Ctx->ReadBuffer.begin(), b.Ctx->ReadBuffer.begin() + 8192,
                                    b.Model(1).Brain.Chip.Image.begin()))
                 << "the viewer holds each KB of the chip at its own place";
         }},
        {"4: Program answered late, Read Chip Information clicked after the time-out, a chip error",
         [](Bench &b) {
             b.Next(Asks(CmdProgram), Late());
             // A rejected info request must show as a chip error, not as information built from
             // the owed Program answer.
             b.Next(Asks(CmdReadInfo), Failing(0x38));
             b.Click(SpdBtnProgClick);
             b.Ticks(kOperationTicks + 1);
             b.Mark();
             b.Click(ReadChipInformation1Click);
             b.Finish();
         },
         {"Chip Error!", "Operation Failed!"},
         {"Read Chip Information as below:", "Device ID=", "Operation Success!"}},
        {"5: Program answered late, Download clicked after the time-out, its last block rejected",
         [](Bench &b) {
             b.Next(Asks(CmdProgram), Late());
             // Only the download's block 4 is rejected.
             b.Next(Asks(CmdDataBlock, 4), Failing(0x20));
             b.Click(SpdBtnProgClick);
             b.Ticks(kOperationTicks + 1);
             b.Mark();
             b.Click(SpdBtnDownLoadClick);
             b.Finish();
         },
         {"Data packet Error!", "Operation Failed!"},
         {"Operation Success!"}},
        {"6: a verify block answered twice on a good part",
         [](Bench &b) {
             b.PartWithData();
             // The second value follows the existing note; a good part must still verify once,
             // with no error from the copy.
             b.Next(Asks(CmdVerifyRead, 0), {1, 1}); // the copy once block 4 is asked
             b.Mark();
             b.Click(SpdBtnVerifyClick);
             b.Finish();
         },
         {"Chip Data Verify Success!", "Operation Success!"},
         {"Verify Error!", "Operation Failed!"}},
        {"7a: the answer to 0x86 comes after Program was clicked again, the part then fails",
         [](Bench &b) {
             // A finished download first, so Program has data and its counter can rise.
             b.Click(SpdBtnDownLoadClick);
             b.Finish();
             // The closing packet's answer is held for 50 ticks, long after the first Program
             // reports success.
             b.Next(Asks(CmdCloseProgram), {50});
             b.Next(Asks(CmdProgram), {1});
             b.Next(Asks(CmdProgram), Failing(0x2C));
             b.Click(SpdBtnProgClick);
             b.Ticks(2);
             ASSERT_EQ(b.Texts(1).back(), "Operation Success!");
             b.Mark();
             // The held answer arrives during the second Program; the counter must stay at the
             // single part the first Program wrote.
             b.Ticks(10);
             b.Click(SpdBtnProgClick);
             b.Finish();
         },
         {"Write EEP Memory Error!", "Operation Failed!"},
         {"Counter", "Operation Success!"},
         [](Bench &b) { EXPECT_EQ(b.Ctx->ProgramCounter, 1u); }},
        {"7b: the answer to 0x8A comes after Program was clicked, the part fails",
         [](Bench &b) {
             // No Program comes before, so a counter above 0 could only come from the held closing
             // answer.
             b.Next(Asks(CmdCloseDownload), {50});
             b.Next(Asks(CmdProgram), Failing(0x2C));
             b.Click(SpdBtnDownLoadClick);
             b.Ticks(4);
             ASSERT_EQ(b.Texts(1).back(), "Operation Success!");
             b.Mark();
             b.Ticks(10);
             b.Click(SpdBtnProgClick);
             b.Finish();
         },
         {"Write EEP Memory Error!", "Operation Failed!"},
         {"Counter", "Operation Success!"},
         [](Bench &b) { EXPECT_EQ(b.Ctx->ProgramCounter, 0u); }},
        {"8: a stand-alone run's report arrives during Program, whose part then fails",
         [](Bench &b) {
             // The failure is held for 300 ticks, so the report at tick 50 arrives with Program
             // still waiting.
             b.Next(Asks(CmdProgram), Failing(0x2C, 300));
             b.Mark();
             b.Click(SpdBtnProgClick);
             b.Ticks(50);
             // The report belongs to channel 1 and is counted there, at index 0, but must not
             // complete or count the Program.
             b.Receive(1, SimFrame(SimProgressReport(0xF0, 6, 0, 0)));
             b.Finish();
         },
         {"Channel 1 : OK=1, NG=0.", "Write EEP Memory Error!", "Operation Failed!"},
         {"Counter", "Operation Success!"},
         [](Bench &b) { EXPECT_EQ(b.Ctx->ChannelOkCount[0], 1u) << "the report counts once"; }},
        {"10: Program answered late and twice, Program clicked again after the time-out, the part fails",
         [](Bench &b) {
             // Twice is set to 0 on a late plan, so the owed Program answer may come more than
             // once after the time-out.
             TAnswerPlan lateTwice = Late();
             lateTwice.Twice = 0;
             b.Next(Asks(CmdProgram), lateTwice);
             b.Next(Asks(CmdProgram), Failing(0x2C));
             b.Click(SpdBtnProgClick);
             b.Ticks(kOperationTicks + 1);
             b.Mark();
             b.Click(SpdBtnProgClick);
             b.Finish();
         },
         {"Write EEP Memory Error!", "Operation Failed!"},
         {"Counter", "Operation Success!"}},
        {"9: Read Chip clicked 0.1 s into a Verify",
         [](Bench &b) {
             b.PartWithData();
             // Every request waits 20 ticks, so the Verify is still running when Read Chip is
             // clicked at tick 10.
             b.Model(1).Default = [](const TModelRequest &) { return TAnswerPlan{20}; };
             b.Mark();
             b.Click(SpdBtnVerifyClick);
             b.Ticks(10);
             b.Click(SpeedButtonRDClick);
             b.Finish();
         },
         {"Chip Data Verify Success!", "Operation Success!"},
         {"Read Chip Memory", "Read out!", "Operation Failed!"},
         [](Bench &b) {
             // A refused Read Chip leaves the buffer as it started, all zero.
             EXPECT_TRUE(std::all_of(b.Ctx->ReadBuffer.begin(), b.Ctx->ReadBuffer.end(), [](uint8_t v) {
                 return v == 0;
             })) << "nothing was read back";
         }},
        {"11: Program given up on twice (two probes in a row), the third's probe is answered late, Program "
         "again",
         [](Bench &b) {
             // Probes are matched by kind, not by command, so these plans answer the probes sent
             // after a time-out.
             const auto probe = [](const TModelRequest &r) { return r.Probe(); };
             b.Next(Asks(CmdProgram), {2 * kOperationTicks + 100}); // the first, after two time-outs
             b.Next(probe, {});
             b.Next(probe, {kOperationTicks + 100}); // the second probe's, after the third's time-out
             b.Next(Asks(CmdProgram), {});           // the third Program: a part is written
             b.Next(Asks(CmdProgram), Failing(0x2C));
             b.PartWithData();
             // Each click waits until channel 1 is free and one more tick, so the next Program is
             // not refused as a click during an operation.
             for (int i = 0; i < 3; ++i) {
                 b.Click(SpdBtnProgClick);
                 while (b.Ctx->ChannelBusy[0] != 0)
                     b.Tick();
                 b.Tick();
             }
             ASSERT_EQ(b.Ctx->ProgramCounter, 0u);
             b.Mark();
             b.Click(SpdBtnProgClick);
             b.Finish();
         },
         {"Write EEP Memory Error!", "Operation Failed!"},
         {"Counter", "Operation Success!"},
         [](Bench &b) { EXPECT_EQ(b.Ctx->ProgramCounter, 0u); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The count of recorded results is taken before the row, so the lines are printed only for
        // a row that added one.
        const auto &result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
        const int failuresBefore = result.total_part_count();
        Bench b;
        row.play(b);
        // An ASSERT inside play only leaves the lambda; this stops the loop so no later check runs
        // on a bench left halfway.
        if (::testing::Test::HasFatalFailure())
            return;
        for (const auto &text : row.shown)
            EXPECT_TRUE(b.Shows(text)) << "missing: " << text;
        for (const auto &text : row.notShown)
            EXPECT_FALSE(b.Shows(text)) << "shown: " << text;
        if (row.check)
            row.check(b);
        // Index 0 is channel 1, the channel Finish waits on, so every row must end with it free.
        EXPECT_EQ(b.Ctx->ChannelBusy[0], 0);
        if (result.total_part_count() != failuresBefore)
            for (const auto &l : b.LinesFrom(b.From))
                std::cout << "    " << l << "\n";
    }
}
