#pragma once
// The gang programmer without ports, driven by Timer1 ticks, against a model
// of a programmer on each channel. The model is the simulator's protocol
// engine behind a queue: it answers one request at a time, in order, echoing
// the request's header, each answer as its plan says (late, twice, failing,
// silent). It sees what the program sends through WireBuf, which holds the
// frame last sent: the bench clears its first byte before each call into the
// program, so a delimiter there afterwards is a frame that went out (one per
// channel and call at most: a request goes only after the answer to the one
// before, and the model answers on ticks).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ReceiveEvents.h"
#include "protocol/ChannelOps.h"
#include "protocol/CommandPackets.h"
#include "protocol/Frame.h"
#include "protocol/PortDiscovery.h"
#include "tests/protocol/EngineFixture.h"
#include "tools/devsim/SimPackets.h"
#include "tools/devsim/SimProtocol.h"

// How one request is answered, counted from the moment it is the
// programmer's turn.
struct TAnswerPlan {
    int Delay = 1;   // ticks until the answer goes out
    int Twice = -1;  // >= 0: the same answer again, this many ticks after it
    int Status = -1; // 0..255: fails with this status; the chip is left alone
    bool Silent = false;
};

struct TModelRequest {
    std::vector<uint8_t> Packet;
    int Op = 0; // the bench's number of the operation that sent it
    bool Probe() const { return SimIsProbe(Packet); }
    uint8_t Command() const { return Packet.empty() ? 0 : Packet[kPktCommand]; }
    uint16_t Param() const { return Packet.size() < 3 ? 0 : GetU16(Packet, kPktArgument); }
};

struct TModelAnswer {
    TModelRequest Of;
    std::vector<uint8_t> Reply;
    bool Good = false; // a success status, or data
    bool Copy = false; // the second time this answer went out
};

class TModelProgrammer {
public:
    explicit TModelProgrammer(const TSimOptions &opt = {}) : Brain(opt) {}

    TSimProtocol Brain;
    // Plans for the requests to come: the first whose test holds is used
    // once; otherwise Default decides.
    std::deque<std::pair<std::function<bool(const TModelRequest &)>, TAnswerPlan>> Next;
    std::function<TAnswerPlan(const TModelRequest &)> Default = [](const TModelRequest &) {
        return TAnswerPlan{};
    };

    void Take(TModelRequest r, int now) {
        Inbox.push_back(std::move(r));
        if (Inbox.size() == 1)
            StartTurn(now);
    }
    // The answers due by `now`, in order, as one write; each one given is
    // added to `given`.
    std::vector<uint8_t> Due(int now, std::vector<TModelAnswer> &given) {
        std::vector<uint8_t> wire;
        while (!Inbox.empty() && DueAt <= now) {
            if (Turn) {
                const auto frame = SimFrame(Turn->Reply);
                wire.insert(wire.end(), frame.begin(), frame.end());
                given.push_back(*Turn);
                given.back().Copy = CopiesLeft < Copies;
                if (--CopiesLeft > 0) {
                    // The copy comes before anything else is answered.
                    DueAt = now + CopyAfter;
                    continue;
                }
            }
            Inbox.pop_front();
            if (!Inbox.empty())
                StartTurn(now);
        }
        return wire;
    }
    // It goes away: what it was asked is lost.
    void Unplug() {
        Inbox.clear();
        Turn.reset();
    }
    bool Owes() const { return !Inbox.empty(); }

private:
    void StartTurn(int now) {
        const TModelRequest &r = Inbox.front();
        TAnswerPlan plan = Default(r);
        for (auto it = Next.begin(); it != Next.end(); ++it)
            if (it->first(r)) {
                plan = it->second;
                Next.erase(it);
                break;
            }
        DueAt = now + plan.Delay;
        Copies = CopiesLeft = plan.Twice >= 0 ? 2 : 1;
        CopyAfter = std::max(plan.Twice, 0);
        Turn.reset();
        if (plan.Silent)
            return;
        // The programmer does its work now; only the answer waits.
        TModelAnswer a{r, {}, false};
        if (plan.Status >= 0 && !r.Probe()) {
            a.Reply = SimStatusReply(r.Packet, static_cast<uint8_t>(plan.Status));
        } else {
            a.Reply = Brain.Handle(r.Packet);
        }
        a.Good = !r.Probe() && (GetU16(a.Reply, kPktLength) > 2 || a.Reply[kPktPayload] == 0);
        Turn = std::move(a);
    }

    std::deque<TModelRequest> Inbox;
    std::optional<TModelAnswer> Turn;
    int DueAt = 0;
    int Copies = 1, CopiesLeft = 1, CopyAfter = 0;
};

// Plan tests for TModelProgrammer::Next.
inline std::function<bool(const TModelRequest &)> Asks(uint8_t command, int param = -1) {
    return [=](const TModelRequest &r) {
        return !r.Probe() && r.Command() == command && (param < 0 || r.Param() == param);
    };
}

// An image chip of `kb` KB with a pattern loaded, channels 1..`channels`
// connected, each with its programmer.
struct TGangBench : EngineState {
    std::vector<TModelProgrammer> Prog;
    int Now = 0;
    std::array<int, kChannels> Op{};      // the operation running or last run
    std::array<int, kChannels> OpCount{}; // operations started

    explicit TGangBench(int channels = 1, uint16_t kb = 8) : Prog(static_cast<size_t>(channels)) {
        VltContext &c = ctx();
        c.ChipFamily = 80;
        c.ChipSubType = 1;
        c.ChipChosen = 1;
        c.MemoryImageFlag = 1;
        for (size_t i = 0; i < kBufferSize; ++i)
            c.DataBuffer[i] = static_cast<uint8_t>((i * 131 + (i >> 8) * 7 + 1) & 0xFF);
        c.RecordCount = static_cast<uint16_t>(kb * 1024u);
        c.DataKB = kb;
        c.TransferKB = kb;
        c.DataSize = static_cast<uint16_t>(kb * 1024u);
        c.DataLoaded = 1;
        Form->EditFilName.SetText("pattern.bin");
        for (int n = 1; n <= channels; ++n) {
            c.ChannelConnected[k(n)] = 1;
            c.ChannelOpCode[k(n)] = OpIdle;
        }
    }
    virtual ~TGangBench() = default;
    static size_t k(int n) { return static_cast<size_t>(n - 1); }
    int Channels() const { return static_cast<int>(Prog.size()); }
    TModelProgrammer &Model(int n) { return Prog[k(n)]; }

    // Every call into the program: a frame it sent goes to that channel's
    // programmer; an operation it started gets its own number.
    void Call(const std::function<void()> &f) {
        std::array<uint8_t, kChannels> busy = Ctx->ChannelBusy;
        for (int n = 1; n <= Channels(); ++n)
            Ctx->WireBuf[k(n)][0] = 0;
        f();
        for (int n = 1; n <= Channels(); ++n) {
            if (busy[k(n)] == 0 && Ctx->ChannelBusy[k(n)] == 1)
                Op[k(n)] = ++OpCount[k(n)] + 1000 * n;
            if (Ctx->WireBuf[k(n)][0] != kFrameDelimiter)
                continue;
            const auto &sent = Ctx->WireBuf[k(n)];
            if (std::equal(kProbeFrame.begin(), kProbeFrame.end(), sent.begin())) {
                if (Plugged(n))
                    Model(n).Take({{kProbeFrame.begin() + 1, kProbeFrame.begin() + 4}, Op[k(n)]}, Now);
                continue;
            }
            std::vector<uint8_t> wire(sent.begin(), sent.end());
            std::vector<uint8_t> packet(kPacketSize);
            uint16_t length = 0, count = static_cast<uint16_t>(wire.size());
            ASSERT_EQ(DecodeFrame(wire, packet, length, count), kFrameOk) << "an undecodable frame went out";
            packet.resize(length);
            if (Plugged(n))
                Model(n).Take({std::move(packet), Op[k(n)]}, Now);
        }
    }
    void Click(void (*handler)(VltContext &)) {
        Call([&] { handler(*Ctx); });
    }
    // Bytes from channel n's line, in one read.
    void Receive(int n, const std::vector<uint8_t> &bytes) {
        if (bytes.empty())
            return;
        Call([&] { SPxCommReceiveData(*Ctx, n, bytes.data(), static_cast<uint16_t>(bytes.size())); });
    }
    // One 10 ms tick: the timer, then what the programmers have to say.
    void Tick() {
        ++Now;
        Call([&] { Timer1Timer(*Ctx); });
        for (int n = 1; n <= Channels(); ++n) {
            std::vector<TModelAnswer> given;
            const auto wire = Model(n).Due(Now, given);
            Deliver(n, wire, given);
        }
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Tick();
    }
    // Ticks until channel n is idle and its programmer owes nothing (or the
    // bound passes); true when it got there.
    bool Settle(int n, int bound = 5000) {
        for (int i = 0; i < bound; ++i) {
            if (Ctx->ChannelBusy[k(n)] == 0 && !Model(n).Owes() && !Ctx->ChannelOwed[k(n)].Holding())
                return true;
            Tick();
        }
        return false;
    }

    // Texts of channel n's lines from line `from` on, without the prefix.
    std::vector<std::string> Texts(int n, size_t from = 0) const {
        const std::string tag = DevLine(n, "");
        std::vector<std::string> out;
        for (size_t i = from; i < Lines().size(); ++i)
            if (Lines()[i].rfind(tag, 0) == 0)
                out.push_back(Lines()[i].substr(tag.size()));
        return out;
    }

protected:
    virtual bool Plugged(int) const { return true; }
    // What programmer n wrote, with the answers it holds, reaches the program.
    virtual void Deliver(int n, const std::vector<uint8_t> &wire, std::vector<TModelAnswer> &) {
        Receive(n, wire);
    }
};
