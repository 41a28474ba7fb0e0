// The gang programmer on two channels against programmers that answer late,
// twice, with a failure, or never, that hang up, on lines that add noise and
// lose or damage bytes, and an operator who clicks any command at any moment.
// Each programmer answers in order and echoes the request's header.
//
// Safety: a success is shown only when the programmer acknowledged every
// request of that very operation (a read-back also shows what it answered,
// a verify compared good data), and "Counter" only for a part the answer to
// that operation's own Program request said was programmed.
// Liveness: no channel stays busy longer than its time-out without a byte,
// and once the programmers are calm again, Download, Program and Verify each
// succeed at the first try on both channels.
//
// Two losses cost the operation after them, and the bench spares them:
// - the answer to a probe or to a closing packet (0x86, 0x8A) is never lost
//   (neither silent nor damaged on the line): the next request waits for it
//   until its operation times out (GANG_HOSTILE_LOSE_ANY=1 loses them too);
// - noise ends with a delimiter: junk that opened a frame and waits in the
//   receive buffer is closed by the next answer's opening delimiter and taken
//   for a damaged answer, "Packet Error!" (GANG_HOSTILE_OPEN_NOISE=1).
// Neither shows a false verdict; each costs the clean run at the end its
// first try.
//
// GANG_HOSTILE_SESSIONS=N runs N sessions (300 by default) from session
// GANG_HOSTILE_FIRST (0); GANG_HOSTILE_TRACE=1 prints the last events of the
// first failing session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "app/CommandButtons.h"
#include "protocol/PortDiscovery.h"
#include "tests/app/GangBench.h"

namespace {

constexpr int kChannelsUsed = 2;
constexpr uint16_t kKB = 8; // two 4 KB blocks to verify or read
constexpr int kChaosTicks = 2500;

enum class OpKind { Download, Program, Verify, ReadChip, ReadInfo };

struct Operation {
    OpKind Kind;
    std::set<uint32_t> Acked;                        // command << 16 | parameter answered good
    std::map<uint16_t, std::vector<uint8_t>> Blocks; // 0x9B answers' data by KB
    bool Counted = false;
};

struct Figures {
    size_t sessions = 0, operations = 0, answers = 0, late = 0, copies = 0, failing = 0, silent = 0,
           noise = 0, damaged = 0, hangups = 0, successes = 0, counters = 0, falseVerdicts = 0, hangs = 0,
           copyTakenForTwin = 0, junkReports = 0;
};

uint32_t Key(uint8_t command, uint16_t param) {
    return static_cast<uint32_t>(command) << 16 | param;
}

class Hostile : public TGangBench {
public:
    Hostile(uint32_t seed, Figures &f) : TGangBench(kChannelsUsed, kKB), rng(seed), fig(f) {
        for (int n = 1; n <= kChannelsUsed; ++n)
            Model(n).Default = [this](const TModelRequest &r) { return RandomPlan(r); };
    }

    std::string Run() {
        for (; Now < kChaosTicks && fault.empty();) {
            Operator();
            Line();
            Step();
        }
        return fault;
    }

    // The programmers and the line calm down and the operator waits; then
    // each command must succeed at the first try on both channels.
    std::string Settle() {
        calm = true;
        for (int t = 0; t < 5000 && fault.empty() && !AtRest(); ++t) {
            Reconnect();
            Step();
        }
        if (fault.empty() && !AtRest())
            Fail("the channels never came to rest");
        const std::pair<void (*)(VltContext &), const char *> clean[] = {
            {SpdBtnDownLoadClick, "Operation Success!"},
            {SpdBtnProgClick, "Counter : "},
            {SpdBtnVerifyClick, "Chip Data Verify Success!"},
        };
        for (const auto &[click, sign] : clean) {
            if (!fault.empty())
                break;
            const size_t from = Lines().size();
            Act("clean " + std::string(sign), click);
            for (int t = 0; t < 3000 && fault.empty() && !AtRest(); ++t)
                Step();
            for (int n = 1; n <= kChannelsUsed && fault.empty(); ++n) {
                const auto texts = Texts(n, from);
                const bool signed_ = std::any_of(texts.begin(), texts.end(),
                                                 [&](const std::string &t) { return t.rfind(sign, 0) == 0; });
                if (!signed_ || texts.empty() || texts.back() != "Operation Success!")
                    Fail("a clean programmer did not succeed at the first try on channel " +
                         std::to_string(n) + (texts.empty() ? std::string() : ": " + texts.back()));
            }
        }
        return fault;
    }

    std::deque<std::string> trace;

private:
    int Pct() { return static_cast<int>(rng() % 100); }
    int Range(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); }

    void Trace(const std::string &what) {
        trace.push_back(std::to_string(Now) + " " + what);
        if (trace.size() > 400)
            trace.pop_front();
    }
    void Fail(const std::string &what) {
        if (fault.empty())
            fault = "tick " + std::to_string(Now) + ": " + what;
    }

    TAnswerPlan RandomPlan(const TModelRequest &r) {
        TAnswerPlan p;
        p.Delay = Range(1, 5);
        if (calm)
            return p;
        const int d = Pct();
        if (d < 8) {
            p.Delay = Range(kOperationTicks, kOperationTicks + 300);
            ++fig.late;
        } else if (d < 15) {
            p.Delay = Range(50, 900);
        }
        const int f = Pct();
        if (f < 5) {
            p.Twice = Range(0, 3);
            ++fig.copies;
        } else if (f < 11 && !r.Probe()) {
            static constexpr uint8_t kStatuses[] = {0x20, 0x23, 0x2C, 0x31, 0x38, 0x60};
            p.Status = kStatuses[Range(0, 5)];
            ++fig.failing;
        } else if (f < 15 && (loseAny || !Spared(r))) {
            p.Silent = true;
            ++fig.silent;
        }
        return p;
    }

    // The answers that only prove what came before them: a probe's, a
    // closing packet's.
    static bool Spared(const TModelRequest &r) {
        return r.Probe() || r.Command() == CmdCloseDownload || r.Command() == CmdCloseProgram;
    }

    bool AtRest() {
        for (int n = 1; n <= kChannelsUsed; ++n)
            if (!plugged[k(n)] || Ctx->ChannelConnected[k(n)] == 0 || Ctx->ChannelBusy[k(n)] != 0 ||
                Model(n).Owes() || Ctx->ChannelOwed[k(n)].Holding())
                return false;
        return true;
    }

    // One tick, and what it must not break.
    void Step() {
        Tick();
        for (int n = 1; n <= kChannelsUsed; ++n) {
            if (Ctx->ChannelBusy[k(n)] == 0) {
                lastSign[k(n)] = Now;
            } else if (Now - lastSign[k(n)] > kOperationTicks + 1 && fault.empty()) {
                ++fig.hangs;
                Fail("channel " + std::to_string(n) + " busy past its time-out");
            }
        }
    }

    void Operator() {
        if (Pct() != 0 || rng() % 2 != 0)
            return; // about one click a second
        static constexpr std::pair<void (*)(VltContext &), const char *> kClicks[] = {
            {SpdBtnDownLoadClick, "Download"},
            {SpdBtnProgClick, "Program"},
            {SpdBtnVerifyClick, "Verify"},
            {SpeedButtonRDClick, "Read Chip"},
            {ReadChipInformation1Click, "Read Info"},
        };
        const auto &c = kClicks[Range(0, 4)];
        Act(c.second, c.first);
    }

    // The line: noise now and then; a programmer hangs up, and comes back.
    void Line() {
        for (int n = 1; n <= kChannelsUsed; ++n) {
            if (rng() % 400 == 0) {
                std::vector<uint8_t> junk(static_cast<size_t>(Range(1, 24)));
                for (auto &b : junk)
                    b = static_cast<uint8_t>(rng());
                if (!openNoise)
                    junk.push_back(kFrameDelimiter);
                ++fig.noise;
                Trace("noise on " + std::to_string(n));
                Checked(n, {}, [&] { Receive(n, junk); });
            }
            if (plugged[k(n)] && rng() % 4000 == 0) {
                ++fig.hangups;
                Trace("programmer " + std::to_string(n) + " hangs up");
                plugged[k(n)] = false;
                Model(n).Unplug();
                Checked(n, {}, [&] { Call([&] { SPxCommRequestHangup(*Ctx, n); }); });
            }
        }
        if (rng() % 300 == 0)
            Reconnect();
    }

    // The operator connects a programmer that went away or was not found
    // again, once its channel is idle: the port opens anew (nothing of the
    // old one is kept) and the probe goes out.
    void Reconnect() {
        for (int n = 1; n <= kChannelsUsed; ++n) {
            const bool lost = !plugged[k(n)] || (Ctx->ChannelConnected[k(n)] == 0 && !Model(n).Owes());
            if (!lost || Ctx->ChannelBusy[k(n)] != 0)
                continue;
            plugged[k(n)] = true;
            Trace("programmer " + std::to_string(n) + " connected again");
            Ctx->ChannelRxCount[k(n)] = 0;
            Call([&] { SendProbe(*Ctx, n); });
        }
    }

    bool Plugged(int n) const override { return plugged[k(n)]; }

    // The programmer's write, read in pieces; now and then the line damages
    // it or loses its end.
    void Deliver(int n, const std::vector<uint8_t> &wire, std::vector<TModelAnswer> &given) override {
        if (wire.empty())
            return;
        std::vector<uint8_t> bytes = wire;
        // Where each answer's closing delimiter lies: the program takes it
        // there, not at the end of its trailer.
        std::vector<size_t> closing;
        size_t start = 0;
        for (const auto &a : given) {
            closing.push_back(start + SimFrame(a.Reply).size() - kFrameTrailerLength - 1);
            start = closing.back() + 1 + kFrameTrailerLength;
        }
        std::vector<bool> intact(given.size(), true);
        const bool spared =
            std::any_of(given.begin(), given.end(), [](const TModelAnswer &a) { return Spared(a.Of); });
        if (!calm && rng() % 40 == 0 && (loseAny || !spared)) {
            ++fig.damaged;
            // An answer is lost when a byte from its opening to its closing
            // delimiter is hit or cut off; one whose trailer is hit still counts.
            const size_t at = rng() % bytes.size();
            const bool cut = rng() % 2 == 0;
            if (cut)
                bytes.resize(at);
            else
                bytes[at] ^= static_cast<uint8_t>(Range(1, 255));
            for (size_t i = 0; i < given.size(); ++i) {
                const size_t opening = i == 0 ? 0 : closing[i - 1] + 1 + kFrameTrailerLength;
                intact[i] = cut ? closing[i] < at : at < opening || at > closing[i];
            }
            Trace(std::string("line ") + (cut ? "cuts" : "damages") + " the write on " + std::to_string(n));
        }
        for (size_t i = 0; i < given.size(); ++i) {
            ++fig.answers;
            const auto &a = given[i];
            std::ostringstream s;
            s << "programmer " << n << " answers op " << a.Of.Op << " " << std::hex << int(a.Of.Command())
              << "/" << a.Of.Param() << (a.Good ? " good" : " bad") << (a.Copy ? " (copy)" : "")
              << (intact[i] ? "" : ", lost on the line");
            Trace(s.str());
        }
        size_t at = 0;
        while (at < bytes.size() && fault.empty()) {
            size_t len = Pct() < 50 ? bytes.size() - at : static_cast<size_t>(Range(1, 600));
            len = std::min(len, bytes.size() - at);
            const std::vector<uint8_t> piece(bytes.begin() + static_cast<long>(at),
                                             bytes.begin() + static_cast<long>(at + len));
            std::vector<TModelAnswer> in;
            for (size_t i = 0; i < given.size(); ++i)
                if (intact[i] && closing[i] >= at && closing[i] < at + len)
                    in.push_back(given[i]);
            at += len;
            Checked(n, in, [&] { Receive(n, piece); });
        }
    }

    void Act(const std::string &name, void (*click)(VltContext &)) {
        Trace("operator clicks " + name);
        std::array<int, kChannels> before = Op;
        Checked(0, {}, [&] { Click(click); });
        for (int n = 1; n <= kChannelsUsed; ++n)
            if (Op[k(n)] != before[k(n)]) {
                ++fig.operations;
                const uint8_t code = Ctx->ChannelOpCode[k(n)];
                const OpKind kind = code == OpSetup      ? OpKind::Download
                                    : code == OpProgram  ? OpKind::Program
                                    : code == OpVerify   ? OpKind::Verify
                                    : code == OpReadChip ? OpKind::ReadChip
                                                         : OpKind::ReadInfo;
                ops[Op[k(n)]] = Operation{kind, {}, {}, false};
                lastSign[k(n)] = Now;
                Trace("op " + std::to_string(Op[k(n)]) + " starts on " + std::to_string(n));
            }
    }

    // Runs one call into the program on channel n (0: any) with the answers
    // it delivers, and judges every line it wrote.
    template <typename F> void Checked(int n, const std::vector<TModelAnswer> &given, F f) {
        const std::array<int, kChannels> opAt = Op;
        std::array<uint8_t, kChannels> busyAt = Ctx->ChannelBusy;
        if (n > 0)
            lastSign[k(n)] = Now;
        for (const auto &a : given) {
            auto it = ops.find(a.Of.Op);
            if (it == ops.end() || !a.Good || a.Of.Probe())
                continue;
            it->second.Acked.insert(Key(a.Of.Command(), a.Of.Param()));
            if (a.Of.Command() == CmdVerifyRead)
                it->second.Blocks[a.Of.Param()].assign(a.Reply.begin() + kPktPayload, a.Reply.end() - 2);
        }
        const size_t from = Lines().size();
        f();
        for (int c = 1; c <= kChannelsUsed; ++c) {
            const auto texts = Texts(c, from);
            for (const auto &t : texts) {
                if (t.rfind("Channel ", 0) == 0) {
                    ++fig.junkReports;
                    continue;
                }
                const bool counter = t.rfind("Counter : ", 0) == 0;
                if (!counter && t != "Operation Success!")
                    continue;
                if (busyAt[k(c)] == 0) {
                    Judge(c, 0, false, "\"" + t + "\" on an idle channel", given);
                    continue;
                }
                Operation &op = ops[opAt[k(c)]];
                if (counter) {
                    ++fig.counters;
                    Judge(c, opAt[k(c)],
                          op.Kind == OpKind::Program && !op.Counted && op.Acked.count(Key(CmdProgram, 0)),
                          "a part counted without its own Program acknowledged", given);
                    op.Counted = true;
                } else {
                    ++fig.successes;
                    std::ostringstream acked;
                    for (uint32_t a : op.Acked)
                        acked << ' ' << std::hex << a;
                    Judge(c, opAt[k(c)], Legit(op),
                          "a success without its own acknowledgements (op " + std::to_string(opAt[k(c)]) +
                              " acknowledged" + acked.str() + ")",
                          given);
                }
            }
        }
    }

    bool Legit(const Operation &op) const {
        switch (op.Kind) {
        case OpKind::Download:
            return op.Acked.count(Key(CmdSetup, 0)) && op.Acked.count(Key(CmdDataBlock, 0)) &&
                   op.Acked.count(Key(CmdDataBlock, 4));
        case OpKind::Program:
            return op.Acked.count(Key(CmdProgram, 0)) != 0;
        case OpKind::ReadInfo:
            return op.Acked.count(Key(CmdReadInfo, 55)) != 0;
        case OpKind::Verify:
        case OpKind::ReadChip:
            break;
        }
        for (uint16_t kb = 0; kb < kKB; kb += 4) {
            const auto it = op.Blocks.find(kb);
            if (!op.Acked.count(Key(CmdVerifyRead, kb)) || it == op.Blocks.end() || it->second.size() < 4096)
                return false;
            const uint8_t *want = op.Kind == OpKind::Verify ? Ctx->DataBuffer.data() + kb * 1024
                                                            : Ctx->ReadBuffer.data() + kb * 1024;
            if (!std::equal(it->second.begin(), it->second.begin() + 4096, want))
                return false;
        }
        return true;
    }

    void Judge(int n, int op, bool legit, const std::string &what, const std::vector<TModelAnswer> &given) {
        if (legit)
            return;
        // A copy of an earlier operation's answer that comes after an
        // identical request went out is taken for its answer: a known limit.
        for (const auto &a : given)
            if (a.Copy && a.Of.Op != op && op != 0) {
                ++fig.copyTakenForTwin;
                Trace("copy taken for an identical request on " + std::to_string(n));
                return;
            }
        ++fig.falseVerdicts;
        Fail(what + " on channel " + std::to_string(n));
    }

    std::mt19937 rng;
    Figures &fig;
    bool calm = false;
    const bool openNoise = std::getenv("GANG_HOSTILE_OPEN_NOISE") != nullptr;
    const bool loseAny = std::getenv("GANG_HOSTILE_LOSE_ANY") != nullptr;
    std::string fault;
    std::array<bool, kChannels> plugged{true, true, true, true};
    std::array<int, kChannels> lastSign{};
    std::map<int, Operation> ops;
};

} // namespace

TEST(GangHostileProgrammer, NoFalseVerdictNoHangAndACleanProgrammerSucceedsAfterwards) {
    const char *env = std::getenv("GANG_HOSTILE_SESSIONS");
    const int sessions = env ? std::atoi(env) : 300;
    Figures f;
    int failed = 0;
    const int first = std::getenv("GANG_HOSTILE_FIRST") ? std::atoi(std::getenv("GANG_HOSTILE_FIRST")) : 0;
    for (int s = first; s < first + sessions; ++s) {
        Hostile bench(static_cast<uint32_t>(s) * 2654435761u + 17u, f);
        ++f.sessions;
        std::string fault = bench.Run();
        if (fault.empty())
            fault = bench.Settle();
        if (!fault.empty()) {
            // Every session runs, so that the figures say how often; the
            // first few faults are shown.
            if (++failed <= 5)
                ADD_FAILURE() << "session " << s << ": " << fault;
            if (std::getenv("GANG_HOSTILE_TRACE") && failed == 1) {
                std::cout << "session " << s << ", its last events:\n";
                for (const auto &e : bench.trace)
                    std::cout << "    " << e << "\n";
                for (const auto &l :
                     bench.LinesFrom(bench.Lines().size() > 30 ? bench.Lines().size() - 30 : 0))
                    std::cout << "    | " << l << "\n";
            }
        }
    }
    std::cout << "sessions " << f.sessions << ", operations " << f.operations << ", answers " << f.answers
              << " (late " << f.late << ", twice " << f.copies << ", failing " << f.failing << ", silent "
              << f.silent << "), noise bursts " << f.noise << ", damaged writes " << f.damaged
              << ", hang-ups " << f.hangups << "; successes shown " << f.successes << ", parts counted "
              << f.counters << "; false verdicts " << f.falseVerdicts << ", hangs " << f.hangs
              << ", copies taken for an identical request " << f.copyTakenForTwin
              << ", report lines from noise " << f.junkReports << "; sessions that broke a rule " << failed
              << "\n";
    RecordProperty("sessions", static_cast<int>(f.sessions));
    RecordProperty("operations", static_cast<int>(f.operations));
    RecordProperty("false_verdicts", static_cast<int>(f.falseVerdicts));
    RecordProperty("hangs", static_cast<int>(f.hangs));
    RecordProperty("failed_sessions", failed);
    EXPECT_EQ(f.falseVerdicts, 0u);
    EXPECT_EQ(f.hangs, 0u);
}
