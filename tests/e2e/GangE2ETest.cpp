/*
 * Runs the whole program against simulated devices on a GangRig: each TSimDevice answers behind
 * its own port, and the program drives up to four channels. Tests click the form's buttons, pump
 * the event queue until channels are idle, then compare what each device received or holds with
 * the context's buffers, and the channel texts with the expected panel lines. Faults such as
 * silence, a failure status, split or doubled writes, hangups and vanished ports are injected on a
 * device, and time is advanced with r.Ticks to reach timeouts. Context arrays are indexed per
 * channel through r.k(n), though some checks index them directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "platform/Format.h"
#include "protocol/Frame.h"
#include "serial/Comm.h"
#include "serial/CommsError.h"
#include "tests/e2e/GangRig.h"
#include "tests/protocol/ReplyFeed.h"

using Kind = RecordingDialogs::Kind;

namespace {

// True when `s` occurs anywhere in `v`.
bool Has(const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

size_t CountOf(const std::vector<std::string> &v, const std::string &s) {
    return static_cast<size_t>(std::count(v.begin(), v.end(), s));
}

// Counts how many of the command bytes the simulated device has received equal `cmd`.
size_t CommandCount(TSimDevice &d, uint8_t cmd) {
    auto c = d.Commands();
    return static_cast<size_t>(std::count(c.begin(), c.end(), cmd));
}

// Device options that append "-V1.8" to the reported name, which then shows up in the panel and
// the info caption.
TSimOptions Suffixed() {
    TSimOptions o;
    o.NameSuffix = "-V1.8";
    return o;
}

} // namespace

TEST(GangE2E, FirstShowBindsAndProbesFourProgrammers) {
    GangRig r(4, Suffixed());
    r.ShowAndConnect();

    // Exactly one 50 ms pause is recorded for each of the four bound ports.
    EXPECT_EQ(r.Pauses, (std::vector<unsigned>{50, 50, 50, 50}));
    const auto texts = r.Texts();
    EXPECT_EQ(texts[0], "Hello Pelmor200VLT User!------2026-03-09,14:05:07");
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(Has(texts, Format("Checking Device %d In %s............", n, r.Dev(n).PortPath()))) << n;
        EXPECT_EQ(r.Ctx().ChannelOpCode[r.k(n)], 48);
        EXPECT_EQ(r.Ctx().ChannelTimeout[r.k(n)], 500);
        EXPECT_TRUE(r.Form().DevSpdBtn(n).Enabled);
        EXPECT_TRUE(r.Form().GaugeBar(n).Enabled);
        EXPECT_EQ(r.Dev(n).Counters().Probes, 1u);
        EXPECT_EQ(r.Program.Comm(n).CommName(), r.Dev(n).PortPath());
    }
    // Device 1's line is checked apart from the others because its text has a space before the
    // colon and theirs do not.
    EXPECT_TRUE(Has(texts, "Device 1 : Find Device : Pelmor200VLT-V1.8!"));
    for (int n = 2; n <= 4; ++n)
        EXPECT_TRUE(Has(texts, Format("Device %d : Find Device: Pelmor200VLT-V1.8!", n))) << n;
    EXPECT_EQ(r.Form().InfoPanel.Caption, "Pelmor200VLT-V1.8");
    EXPECT_EQ(r.Form().ComboBoxCOM.Text, r.Dev(4).PortPath());
    EXPECT_TRUE(std::filesystem::is_directory(r.Dir / "Log"));
    EXPECT_EQ(r.Ctx().ProgramDir, r.Dir.string() + "/");
    EXPECT_TRUE(r.Dialogs.Calls.empty());
}

// The scan lists all five ports, but only four channels exist: the four pauses show four bindings,
// and device 5 never receives a byte.
TEST(GangE2E, FifthProgrammerIsListedButNotBound) {
    GangRig r(5);
    r.ShowAndConnect();
    EXPECT_EQ(r.Form().ComboBoxCOM.Items.size(), 5u);
    EXPECT_EQ(r.Form().ComboBoxCOM.Items[4], r.Dev(5).PortPath());
    EXPECT_EQ(r.Pauses.size(), 4u);
    // No channel holds the fifth port, so nothing can ever be written to it.
    for (int n = 1; n <= 4; ++n)
        EXPECT_NE(r.Program.Comm(n).CommName(), r.Dev(5).PortPath()) << n;
    EXPECT_EQ(r.Dev(5).Counters().BytesIn, 0u);
}

TEST(GangE2E, DownloadAndProgram64KBOnFourChannelsAtOnce) {
    GangRig r;
    r.ShowAndConnect();
    r.ChooseImageChipWithData(64);
    r.Form().SpdBtnDownLoad.Click();
    // All four opcodes are checked right after the click, before any pumping, to prove that one
    // click started every channel.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(r.Ctx().ChannelOpCode[r.k(n)], 3) << "all four started in one click";
    ASSERT_TRUE(r.PumpUntil([&] { return r.AllIdle(); }));

    // Expected block starts in KB: 0, 4, ..., 60, sixteen blocks of 4 KB for a 64 KB image. Each
    // is compared with DataBuffer at kb * 1024.
    std::vector<uint16_t> blocks;
    for (uint16_t kb = 0; kb < 64; kb += 4)
        blocks.push_back(kb);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        TSimDevice &d = r.Dev(n);
        ASSERT_TRUE(d.WaitFor([](const TSimDevice &x) {
            auto c = x.Commands();
            return !c.empty() && c.back() == 0x8A;
        }));
        EXPECT_TRUE(d.LastSetup().Valid);
        EXPECT_EQ(d.LastSetup().ChipName, "ImageChip");
        EXPECT_EQ(d.LastSetup().FileName, "pattern.bin");
        EXPECT_EQ(d.DownloadedBlocks(), blocks);
        for (uint16_t kb : blocks) {
            const auto got = d.DownloadedBlock(kb);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), r.Ctx().DataBuffer.begin() + kb * 1024)) << kb;
        }
        const auto t = r.ChannelTexts(n);
        EXPECT_EQ(t[t.size() - 2], "Download Data......");
        EXPECT_EQ(t.back(), "Operation Success!");
        EXPECT_EQ(r.Ctx().ChannelOpCode[r.k(n)], 48);
        EXPECT_EQ(r.Form().GaugeBar(n).Progress(), 64);
    }

    const size_t before = r.Lines().size();
    r.Form().SpdBtnProg.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.AllIdle(); }));
    std::set<std::string> counters;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(r.Dev(n).WaitFor([](const TSimDevice &x) { return x.Commands().back() == 0x86; }));
        const auto image = r.Dev(n).ChipImage();
        EXPECT_TRUE(std::equal(image.begin(), image.end(), r.Ctx().DataBuffer.begin()));
        // Each channel reports exactly one counter line, and the four values 1 to 4 are spread
        // over the channels in any order, so the count is shared between them.
        size_t mine = 0;
        for (const auto &t : r.ChannelTexts(n))
            if (t.rfind("Counter : ", 0) == 0) {
                counters.insert(t);
                ++mine;
            }
        EXPECT_EQ(mine, 1u);
        EXPECT_EQ(r.ChannelTexts(n).back(), "Operation Success!");
    }
    EXPECT_EQ(counters, (std::set<std::string>{"Counter : 1", "Counter : 2", "Counter : 3", "Counter : 4"}));
    EXPECT_GT(r.Lines().size(), before);
    EXPECT_TRUE(r.Dialogs.Calls.empty());
}

TEST(GangE2E, VerifySucceedsAndReportsADifferenceWithoutADialog) {
    GangRig r;
    r.ShowAndConnect();
    r.ChooseImageChipWithData(16);
    const std::vector<uint8_t> image(r.Ctx().DataBuffer.begin(), r.Ctx().DataBuffer.end());
    // Every device starts with the buffer's image, so the first verify must pass. Its 16 KB takes
    // four 0x9B commands, one per 4 KB block.
    for (int n = 1; n <= 4; ++n)
        r.Dev(n).SetChipImage(0, image);

    r.Form().SpdBtnVerify.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.AllIdle(); }));
    for (int n = 1; n <= 4; ++n) {
        const auto t = r.ChannelTexts(n);
        EXPECT_EQ(std::vector<std::string>(t.end() - 2, t.end()),
                  (std::vector<std::string>{"Chip Data Verify Success!", "Operation Success!"}))
            << n;
        EXPECT_EQ(CommandCount(r.Dev(n), 0x9B), 4u);
    }

    const uint8_t want = r.Ctx().DataBuffer[0x2345];
    // Address 0x2345 (9029) lies in the block starting at 8 KB, so only blocks 0, 4 and 8 are sent
    // before the difference ends the verify. The XOR with 0x5A makes the chip byte differ from the
    // buffer byte.
    r.Dev(2).SetChipImage(0x2345, {static_cast<uint8_t>(want ^ 0x5A)});
    r.Form().SpdBtnVerify.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.AllIdle(); }));
    const auto t = r.ChannelTexts(2);
    EXPECT_EQ(std::vector<std::string>(t.end() - 2, t.end()),
              (std::vector<std::string>{Format("Verify Error! Address=0x2345,Buffer=0x%0.2x,Chip=0x%0.2x.",
                                               want, uint8_t(want ^ 0x5A)),
                                        "Operation Failed!"}));
    EXPECT_EQ(CommandCount(r.Dev(2), 0x9B), 4u + 3u); // blocks 0, 4 and 8: no block after the difference
    // The failure shows in red on gauge 2 and in the panel, with no dialog, while channel 3 still
    // succeeds.
    EXPECT_EQ(r.Form().GaugeBar2.ForeColor, TColor::Red);
    EXPECT_EQ(r.ChannelTexts(3).back(), "Operation Success!");
    EXPECT_TRUE(r.Dialogs.Calls.empty());
}

TEST(GangE2E, ReadChipOf64KBArrivesIn16Replies) {
    GangRig r;
    r.ShowAndConnect();
    r.ChooseImageChipWithData(64);
    // i ^ (i >> 9) gives bytes that vary across the whole 64 KB, so a block read to the wrong
    // place would not match.
    std::vector<uint8_t> chip(kBufferSize);
    for (size_t i = 0; i < chip.size(); ++i)
        chip[i] = static_cast<uint8_t>(i ^ (i >> 9));
    r.Dev(1).SetChipImage(0, chip);

    const size_t before = r.Lines().size();
    r.Form().SpeedButtonRD.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.Idle(1); }));
    // Sixteen 0x9B commands, one per 4 KB block of the 64 KB read, go to device 1 only.
    EXPECT_EQ(CommandCount(r.Dev(1), 0x9B), 16u);
    EXPECT_TRUE(std::equal(chip.begin(), chip.end(), r.Ctx().ReadBuffer.begin()));
    EXPECT_EQ(r.Ctx().ReadDataValid, 1);
    const auto texts = r.Texts(before);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Device 1 : Read Chip Memory......");
    EXPECT_EQ(texts[1], "Device 1 : Chip Memory Data Read out!");
    EXPECT_EQ(texts[2], "Device 1 : Operation Success!");
    // The checksum line is formatted as four hex digits from SumFrom over addresses 0 to 0xFFFF.
    EXPECT_TRUE(Has(texts, Format("Read Data ACC CheckSum = 0x%0.4x", SumFrom(chip, 0, 0xFFFF, 0))));
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(CommandCount(r.Dev(n), 0x9B), 0u);
}

TEST(GangE2E, FailureStatusEndsThatChannelOnly) {
    GangRig r;
    r.ShowAndConnect();
    r.ChooseImageChipWithData(4);
    // The injected status fails only channel 3, which raises the single error dialog. The other
    // three succeed, so the program counter reaches 3.
    r.Dev(3).InjectStatus(0x2C);
    r.Form().SpdBtnProg.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.AllIdle(); }));
    const auto t = r.ChannelTexts(3);
    EXPECT_EQ(std::vector<std::string>(t.end() - 2, t.end()),
              (std::vector<std::string>{"Operation Failed!", "Write EEP Memory Error!"}));
    EXPECT_EQ(r.Dialogs.Calls,
              (std::vector<RecordingDialogs::Call>{{Kind::Error, "Write EEP Memory Error!"}}));
    EXPECT_EQ(r.Ctx().ProgramCounter, 3u);
    for (int n : {1, 2, 4})
        EXPECT_EQ(r.ChannelTexts(n).back(), "Operation Success!") << n;
}

TEST(GangE2E, SilenceTimesOutAfter1000Ticks) {
    struct Case {
        const char *button;
        const char *text;
    };
    // The same silence is tried for download and for program, and only the prefix of the timeout
    // text differs between them.
    for (const Case &c :
         {Case{"download", "Device2: Operation Timeout!"}, Case{"program", "Chip2: Operation Timeout!"}}) {
        SCOPED_TRACE(c.button);
        GangRig r;
        r.ShowAndConnect();
        r.ChooseImageChipWithData(8);
        r.Dev(2).InjectSilence(SIZE_MAX);
        (std::string(c.button) == "download" ? r.Form().SpdBtnDownLoad : r.Form().SpdBtnProg).Click();
        // The probe and the operation's command must both reach device 2 before ticks are counted,
        // and the other channels must be idle so their lines do not mix in.
        ASSERT_TRUE(r.Dev(2).WaitForPackets(2)); // probe and command
        ASSERT_TRUE(r.PumpUntil([&] { return r.Idle(1) && r.Idle(3) && r.Idle(4); }));
        const size_t before = r.Lines().size();
        // 999 ticks add no line, and the 1000th produces the timeout and the failure. Opcode 48
        // shows the channel is back at rest.
        r.Ticks(999);
        EXPECT_EQ(r.Lines().size(), before);
        r.Ticks(1);
        EXPECT_EQ(r.Texts(before), (std::vector<std::string>{c.text, "Device 2 : Operation Failed!"}));
        EXPECT_EQ(r.Ctx().ChannelOpCode[1], 48);
    }
}

TEST(GangE2E, SilenceOnceBytesCameTimesOutAfter500Ticks) {
    GangRig r;
    r.ShowAndConnect();
    r.ChooseImageChipWithData(4);
    r.Dev(1).InjectSilence(SIZE_MAX);
    r.Form().SpdBtnProg.Click();
    ASSERT_TRUE(r.Dev(1).WaitForPackets(2));
    ASSERT_TRUE(r.PumpUntil([&] { return r.Idle(2) && r.Idle(3) && r.Idle(4); }));
    // 700 ticks of silence, then a few bytes: the timeout restarts at 500 from their arrival, so
    // the failure comes at 1200 ticks in all, not at 1000.
    r.Ticks(700);
    r.Dev(1).SendRaw({0xFF, 0xC0, 0x95, 0x00}); // a reply that starts and stops
    ASSERT_TRUE(r.PumpUntilDelivered(1));
    // The 0xFF ended the probe answer's trailer; the delimiter opened a stretch.
    EXPECT_EQ(r.Ctx().ChannelRxCount[0], 3);
    EXPECT_EQ(r.Ctx().ChannelTimeout[0], 500);
    const size_t before = r.Lines().size();
    r.Ticks(499);
    EXPECT_EQ(r.Lines().size(), before);
    r.Ticks(1);
    EXPECT_EQ(r.Texts(before),
              (std::vector<std::string>{"Chip1: Operation Timeout!", "Device 1 : Operation Failed!"}));
}

// Each delivery fault runs on its own one-device rig, so the reply must be taken once despite
// chunks, leading garbage or a second frame in the same write.
TEST(GangE2E, AwkwardDeliveriesOfAReplyAreHandledOnce) {
    struct Case {
        const char *name;
        std::function<void(TSimDevice &)> fault;
    };
    const Case cases[] = {
        {"split in chunks", [](TSimDevice &d) { d.InjectSplit(7, std::chrono::milliseconds(3)); }},
        {"garbage before the frame",
         [](TSimDevice &d) {
             d.InjectGarbage({0x11, 0xFF, 0x22});
         }},
        {"two frames in one write", [](TSimDevice &d) { d.InjectSecondFrame(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GangRig r(1);
        r.ShowAndConnect();
        r.ChooseImageChipWithData(4);
        // The fault is armed before the click, so it applies to the replies of this program
        // operation.
        c.fault(r.Dev(1));
        r.Form().SpdBtnProg.Click();
        ASSERT_TRUE(r.PumpUntil([&] { return r.Idle(1); }));
        // The closing packet answered and every byte the device sent handled: a
        // duplicate would have been seen by now.
        ASSERT_TRUE(r.Dev(1).WaitFor([](const TSimDevice &d) {
            auto c = d.Commands();
            return !c.empty() && c.back() == 0x86 && !d.Sending();
        }));
        ASSERT_TRUE(r.PumpUntilDelivered(1));
        const auto t = r.ChannelTexts(1);
        EXPECT_EQ(CountOf(t, "Counter : 1"), 1u);
        EXPECT_EQ(CountOf(t, "Operation Success!"), 1u);
        EXPECT_EQ(r.Ctx().ProgramCounter, 1u);
        EXPECT_TRUE(r.Dialogs.Calls.empty());
    }
}

// A hangup on device 3 mid-operation closes its port, disables its gauge and rebuilds the port
// list without that port. The channel stays busy, so the usual 1000-tick timeout still ends it.
TEST(GangE2E, HangupClosesThePortAndTheOperationTimesOut) {
    GangRig r;
    r.ShowAndConnect();
    r.ChooseImageChipWithData(4);
    r.Dev(3).InjectSilence(SIZE_MAX);
    r.Form().SpdBtnProg.Click();
    ASSERT_TRUE(r.Dev(3).WaitForPackets(2));
    ASSERT_TRUE(r.PumpUntil([&] { return r.Idle(1) && r.Idle(2) && r.Idle(4); }));
    const auto firstPort = r.Form().ComboBoxCOM.Items[0];
    r.Dev(3).HangUp();
    ASSERT_TRUE(r.PumpUntil([&] { return r.Ctx().ChannelConnected[2] == 0; }));
    EXPECT_FALSE(r.Program.Comm(3).IsOpen());
    EXPECT_FALSE(r.Form().GaugeBar3.Enabled);
    EXPECT_EQ(r.Form().ComboBoxCOM.Items.size(), 3u);
    EXPECT_NE(r.Form().ComboBoxCOM.Items[0], firstPort);
    EXPECT_EQ(r.Ctx().ChannelBusy[2], 1);
    const size_t before = r.Lines().size();
    r.Ticks(1000);
    EXPECT_EQ(r.Texts(before),
              (std::vector<std::string>{"Chip3: Operation Timeout!", "Device 3 : Operation Failed!"}));
    // Channel 1's port stays open, so the hangup affects only its own channel.
    EXPECT_TRUE(r.Program.Comm(1).IsOpen());
}

// Two bytes are counted in, then a framing error clears busy and the receive count but keeps
// opcode 7. With busy cleared, 2000 ticks produce no timeout line.
TEST(GangE2E, LineErrorClearsBusyWhileTheCodeStays) {
    GangRig r;
    r.ShowAndConnect();
    r.ChooseImageChipWithData(4);
    r.Dev(2).InjectSilence(1);
    r.Form().SpdBtnProg.Click();
    ASSERT_TRUE(r.Dev(2).WaitForPackets(2));
    ASSERT_TRUE(r.PumpUntil([&] { return r.Idle(1) && r.Idle(3) && r.Idle(4); }));
    r.Dev(2).SendRaw({0xC0, 0x01});
    ASSERT_TRUE(r.PumpUntil([&] { return r.Ctx().ChannelRxCount[1] == 2; }));
    TComm &comm = r.Program.Comm(2);
    comm.OnReceiveError(comm, CommErrFrame); // as the port reports a framing error
    EXPECT_EQ(r.Ctx().ChannelBusy[1], 0);
    EXPECT_EQ(r.Ctx().ChannelRxCount[1], 0);
    EXPECT_EQ(r.Ctx().ChannelOpCode[1], 7);
    const size_t before = r.Lines().size();
    r.Ticks(2000);
    EXPECT_EQ(r.Lines().size(), before);
    // A reply that still comes is the program reply.
    r.Dev(2).SendRaw(Framed(StatusAnswer(r.Ctx(), 2, 0)));
    ASSERT_TRUE(r.PumpUntil([&] { return r.Ctx().ChannelOpCode[1] == 48; }));
    EXPECT_EQ(r.ChannelTexts(2).back(), "Operation Success!");
}

TEST(GangE2E, FreshDeviceUnbindsEveryChannelWithoutAProbe) {
    GangRig r;
    r.ShowAndConnect();
    // Close counts are taken before the refresh, so each device can later be seen to have had its
    // port closed.
    std::array<uint64_t, 4> closes{};
    for (int n = 1; n <= 4; ++n)
        closes[r.k(n)] = r.Dev(n).Counters().HostCloses;
    r.Form().BitBtnFresh.Click();
    // Refresh unbinds every channel, and the freed ports show up in the list again.
    EXPECT_EQ(r.Form().ComboBoxCOM.Items.size(), 4u); // listed again: the ports are free now
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(r.Ctx().ChannelConnected[r.k(n)], 0);
        EXPECT_EQ(r.Ctx().ChannelBusy[r.k(n)], 0);
        EXPECT_FALSE(r.Program.Comm(n).IsOpen());
        EXPECT_FALSE(r.Form().DevSpdBtn(n).Enabled);
    }
    // Each device has seen its port closed, so it has read all that was written before.
    for (int n = 1; n <= 4; ++n) {
        const uint64_t before = closes[r.k(n)];
        ASSERT_TRUE(r.Dev(n).WaitFor([&](const TSimDevice &d) { return d.Counters().HostCloses > before; }))
            << n;
        // The refresh does not probe, so each device keeps its single probe from the first
        // connect.
        EXPECT_EQ(r.Dev(n).Counters().Probes, 1u);
    }
    // Connnect Device binds and probes them again.
    r.Form().BitBtnFindCOM.Click();
    ASSERT_TRUE(r.PumpUntil([&] { return r.Ctx().ChannelConnected[3] == 1; }));
    EXPECT_EQ(r.Dev(4).Counters().Probes, 2u);
}

TEST(GangE2E, PortThatVanishesBeforeItsOpenEndsTheScanThere) {
    GangRig r(3);
    r.ShowAndConnect();
    // Close counts for devices 2 and 3 are taken before the rescan, to see their ports closed by
    // it.
    const uint64_t closes2 = r.Dev(2).Counters().HostCloses, closes3 = r.Dev(3).Counters().HostCloses;
    // Listed by the scan, gone by the time channel 2 opens it.
    const std::string ghost = (r.Dir / "ghost-port").string();
    // A terminal, so the scan lists it: a link to device 2's port, removed before its open.
    std::filesystem::create_symlink(r.Dev(2).PortPath(), ghost);
    // The map puts the ghost port second, so channel 2 is bound to it.
    r.Program.PortScan.DeviceMap = [&] {
        return TSerialDeviceMap{{"\\Device\\VCP0", r.Dev(1).PortPath()},
                                {"\\Device\\VCP1", ghost},
                                {"\\Device\\VCP2", r.Dev(2).PortPath()},
                                {"\\Device\\VCP3", r.Dev(3).PortPath()}};
    };
    r.Pauses.clear();
    // The pause after channel 1's open removes the ghost, so channel 2's open then fails.
    r.Program.PortScan.Pause = [&](unsigned ms) {
        r.Pauses.push_back(ms);
        std::filesystem::remove(ghost);
    };
    const size_t before = r.Lines().size();
    // The open failure is thrown out of the click as ECommsError with kMsgErrorOpening, and the
    // scan stops at that port.
    try {
        r.Form().BitBtnFindCOM.Click();
        ADD_FAILURE() << "the failed open was not reported";
    } catch (const ECommsError &e) {
        EXPECT_STREQ(e.what(), kMsgErrorOpening);
    }
    // All four mapped ports stay listed and the caption still reads as searching. Only two check
    // lines and one pause appear, since the scan ended at channel 2.
    EXPECT_EQ(r.Form().ComboBoxCOM.Items.size(), 4u);
    EXPECT_EQ(r.Form().InfoPanel.Caption, "Searching Devices............");
    // The remaining ports are neither bound nor probed.
    EXPECT_EQ(r.Texts(before),
              (std::vector<std::string>{Format("Checking Device 1 In %s............", r.Dev(1).PortPath()),
                                        Format("Checking Device 2 In %s............", ghost)}));
    EXPECT_EQ(r.Pauses, std::vector<unsigned>{50});
    EXPECT_FALSE(r.Program.Comm(2).IsOpen());
    EXPECT_FALSE(r.Program.Comm(3).IsOpen());
    EXPECT_FALSE(r.Program.Comm(4).IsOpen());
    // Channel 1, opened before the failure, still completes its probe, which is its second.
    ASSERT_TRUE(r.PumpUntil([&] { return r.Ctx().ChannelConnected[0] == 1; }));
    EXPECT_EQ(r.Dev(1).Counters().Probes, 2u);
    for (int n : {2, 3, 4})
        EXPECT_EQ(r.Ctx().ChannelConnected[r.k(n)], 0) << n;
    // Devices 2 and 3 have seen their ports closed by the new scan, and after
    // that no channel holds them.
    for (auto [n, before] : {std::pair{2, closes2}, std::pair{3, closes3}}) {
        ASSERT_TRUE(r.Dev(n).WaitFor([&](const TSimDevice &d) { return d.Counters().HostCloses > before; }))
            << n;
        EXPECT_EQ(r.Dev(n).Counters().Probes, 1u);
    }
}
