/*
 * Checks HandleHandshakeReply on probe replies. Rig starts with every channel's gauge and speed
 * button disabled and the info panel showing its searching caption. Answer stores the reply as a
 * decoded frame and hands its length to the handler. A reply counts only if its header is right
 * and its name field starts with the exact, case-sensitive identifier.
 */
#include <gtest/gtest.h>

#include "protocol/HandshakeReply.h"
#include "tests/protocol/EngineFixture.h"
#include "tests/protocol/ProbeReply.h"
#include "tests/protocol/ReplyFeed.h"

namespace {

struct Rig : EngineState {
    Rig() {
        for (int n = 1; n <= 4; ++n) {
            Form->GaugeBar(n).Enabled = false;
            Form->DevSpdBtn(n).Enabled = false;
        }
        Form->InfoPanel.Caption = "Searching Devices............";
    }
    void Answer(int n, const std::vector<uint8_t> &packet) {
        HandleHandshakeReply(ctx(), n, PutDecoded(ctx(), n, packet));
    }
};

} // namespace

TEST(HandshakeReply, RecognisesTheProgrammerByItsName) {
    struct Case {
        const char *name;
        std::vector<uint8_t> reply;
        const char *shown; // nullptr: ignored
    };
    // Byte 2 of an otherwise good reply is changed, so only the header check can reject it.
    auto badHeader = ProbeReply("Pelmor200VLT");
    badHeader[2] = 0x36;
    const Case cases[] = {
        {"identifier", ProbeReply("Pelmor200VLT"), "Pelmor200VLT"},
        {"with a version suffix", ProbeReply("Pelmor200VLT-V1.8 B"), "Pelmor200VLT-V1.8 B"},
        {"control byte ends the name", ProbeReply(std::string("Pelmor200VLT\x01XYZ")), "Pelmor200VLT"},
        {"lower case", ProbeReply("pelmor200vlt"), nullptr},
        {"first 11 characters only", ProbeReply("Pelmor200VL"), nullptr},
        {"empty name field", ProbeReply("Pelmor200VLT", 0), nullptr},
        {"wrong header", badHeader, nullptr},
        {"another device", ProbeReply("Other200VLTxx"), nullptr},
    };
    // Channels 1 and 3 differ. Only channel 1 puts the name in the info panel, and the log text's
    // colon spacing differs.
    for (int n : {1, 3}) {
        for (const Case &t : cases) {
            SCOPED_TRACE(testing::Message() << t.name << " on channel " << n);
            Rig r;
            const size_t k = static_cast<size_t>(n - 1);
            r.Answer(n, t.reply);
            // A rejected reply must leave the channel unconnected with op code 0, its controls
            // disabled and no line written.
            if (!t.shown) {
                EXPECT_EQ(r.ctx().ChannelConnected[k], 0);
                EXPECT_EQ(r.ctx().ChannelOpCode[k], 0);
                EXPECT_FALSE(r.Form->DevSpdBtn(n).Enabled);
                EXPECT_FALSE(r.Form->GaugeBar(n).Enabled);
                EXPECT_TRUE(r.Lines().empty());
                continue;
            }
            EXPECT_EQ(r.ctx().ChannelConnected[k], 1);
            EXPECT_EQ(r.ctx().ChannelOpCode[k], OpIdle);
            // Connecting sets op code OpIdle and a timeout of 500.
            EXPECT_EQ(r.ctx().ChannelTimeout[k], 500);
            EXPECT_TRUE(r.Form->DevSpdBtn(n).Enabled);
            EXPECT_TRUE(r.Form->GaugeBar(n).Enabled);
            const std::string text = n == 1 ? "Find Device : " : "Find Device: ";
            EXPECT_EQ(r.Lines(), std::vector<std::string>{DevLine(n, text + t.shown + "!")});
            EXPECT_EQ(r.Form->InfoPanel.Caption,
                      n == 1 ? std::string(t.shown) : "Searching Devices............");
        }
    }
}

// A frame that does not decode never comes here (the receive path drops it).
// Only the frame's own bytes count: one that ends before the name's length
// is no answer, whatever the packet area holds after it.
TEST(HandshakeReply, FrameEndingBeforeTheNameLengthIsIgnored) {
    Rig r;
    PutDecoded(r.ctx(), 2, ProbeReply("Pelmor200VLT"));
    // Length 3 is passed even though the whole reply sits in the packet area, so the handler must
    // go by the length it is given.
    HandleHandshakeReply(r.ctx(), 2, 3);
    EXPECT_EQ(r.ctx().ChannelConnected[1], 0);
    EXPECT_TRUE(r.Lines().empty());
}
