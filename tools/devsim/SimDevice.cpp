/*
 * Simulates a programmer device on the master side of a pseudo-terminal. The constructor sets the
 * terminal raw, makes the master non-blocking and starts one thread, which reads what the program
 * writes, decodes frames, records packets, lets the protocol handler answer and writes the replies
 * back. All shared state sits in TState behind Mutex: public calls only set fields there (armed
 * faults, outbox, hang-up or release requests) and write a byte to a wake pipe so the thread's
 * poll returns. The thread writes outside the lock and, after each visible step, bumps a
 * generation counter and signals Changed, which WaitFor waits on.
 */
#include "tools/devsim/SimDevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <system_error>
#include <termios.h>
#include <unistd.h>

#include "protocol/Frame.h"
#include "tools/devsim/SimPackets.h"
#include "tools/devsim/SimProtocol.h"

namespace {

// Receive buffer for undecoded bytes; rxCount is a uint16_t, so this size must stay below 65536.
constexpr size_t kRxSize = 16384;
constexpr size_t kPacketArea = 10240;
// At most this many packets are kept for inspection; PacketsTotal still counts every one.
constexpr size_t kPacketHistory = 4096;
constexpr size_t kReadChunk = 4096;
// Re-check interval while the program side has the port closed.
constexpr int kClosedPollMs = 10;
// A reply that cannot be written within this time is dropped.
constexpr int kWriteStallMs = 3000;

// Bytes for the master side, written in chunks with a pause between.
struct TOutput {
    std::vector<uint8_t> Bytes;
    size_t Chunk = 0;
    std::chrono::milliseconds Pause{0};
};

// Reads errno, so it must be called right after the failing call and before anything else can
// change errno.
[[noreturn]] void Fail(const char *what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

bool TSimPacket::IsProbe() const {
    return SimIsProbe(Bytes);
}

// Every field is read and written only under TSimDevice::Mutex.
struct TSimDevice::TState {
    explicit TState(const TSimOptions &opt) : Proto(opt) {}
    TSimProtocol Proto;
    std::deque<TSimPacket> Packets;
    size_t PacketsTotal = 0;
    TSimCounters Counters;
    // Bumped by NotifyChange; WaitFor compares it to see whether anything changed while it slept.
    uint64_t Generation = 0;

    // Armed faults.
    std::optional<uint8_t> Status;
    bool BadCheck = false;
    // SIZE_MAX is never decremented, so replies stay silenced until ClearFaults or a new
    // InjectSilence.
    size_t Silence = 0;
    size_t SplitChunk = 0;
    std::chrono::milliseconds SplitPause{0};
    std::vector<uint8_t> Garbage;
    std::optional<std::vector<uint8_t>> Second;
    std::optional<size_t> Truncate;
    bool Hold = false;
    std::optional<TOutput> Held; // a held reply, sent on release
    bool ReleaseRequested = false;
    // Set before a write starts and cleared after it ends, so Sending() stays true while bytes
    // taken out of the shared state are still on their way.
    bool Writing = false; // the thread writes bytes it took under the lock

    // Requests to the device thread.
    std::deque<std::vector<uint8_t>> Outbox;
    bool HangRequested = false;
    bool HungUp = false;
    bool Stop = false;
};

TSimDevice::TSimDevice(TSimOptions opt) : Opt(std::move(opt)) {
    S = std::make_unique<TState>(Opt);
    Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0)
        Fail("posix_openpt");
    if (grantpt(Master) != 0 || unlockpt(Master) != 0)
        Fail("grantpt/unlockpt");
    char name[128];
    if (ptsname_r(Master, name, sizeof name) != 0)
        Fail("ptsname");
    SlavePath = name;
    // Raw on the device side: termios requests on the master reach the
    // terminal the program opens, and they persist across its opens.
    termios t{};
    if (tcgetattr(Master, &t) != 0)
        Fail("tcgetattr");
    cfmakeraw(&t);
    if (tcsetattr(Master, TCSANOW, &t) != 0)
        Fail("tcsetattr");
    // Non-blocking, so a read in Run returns EAGAIN instead of stalling the thread, and WriteAll
    // falls back to poll when the terminal is full.
    int fl = fcntl(Master, F_GETFL);
    fcntl(Master, F_SETFL, fl | O_NONBLOCK);
    int p[2];
    // Non-blocking, so Wake never blocks on a full pipe and the drain loop in Run ends on EAGAIN.
    if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0)
        Fail("pipe2");
    WakeRead = p[0];
    WakeWrite = p[1];
    Thread = std::thread([this] { Run(); });
}

// Stop is set under the lock, then the wake byte makes Run's poll return so it sees Stop; the
// descriptors are closed only after join, so the thread never uses a closed one.
TSimDevice::~TSimDevice() {
    {
        std::lock_guard lk(Mutex);
        S->Stop = true;
    }
    Wake();
    Thread.join();
    if (Master >= 0)
        close(Master);
    close(WakeRead);
    close(WakeWrite);
}

std::string TSimDevice::DeviceName() const {
    std::lock_guard lk(Mutex);
    return S->Proto.Name;
}

// A failed write is ignored: if the pipe is full, unread bytes are already pending and poll will
// return anyway.
void TSimDevice::Wake() {
    uint8_t b = 1;
    [[maybe_unused]] ssize_t n = write(WakeWrite, &b, 1);
}

// Must be called with Mutex held, because it writes S->Generation.
void TSimDevice::NotifyChange() {
    ++S->Generation;
    Changed.notify_all();
}

// --- The device thread ---

namespace {

// Writes all bytes to the non-blocking master; false when it stalls or fails.
bool WriteAll(int fd, const uint8_t *data, size_t len) {
    // On EAGAIN or a zero-byte write it waits up to kWriteStallMs for room. A timeout, an error or
    // POLLERR/POLLHUP gives false, and whatever part was already written stays on the wire.
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        pollfd pf{fd, POLLOUT, 0};
        if (poll(&pf, 1, kWriteStallMs) <= 0 || (pf.revents & (POLLERR | POLLHUP)))
            return false;
    }
    return true;
}

} // namespace

// Each pass takes queued work under the lock, writes it without the lock, then polls the wake pipe
// and the master and answers each complete frame that was read.
void TSimDevice::Run() {
    std::vector<uint8_t> rx(kRxSize);
    uint16_t rxCount = 0;
    std::vector<uint8_t> pkt(kPacketArea);
    bool hostClosed = false;

    // Writes in pieces of Chunk bytes, or all at once when Chunk is 0. With 10 bytes and Chunk 4
    // it writes 4, 4 and 2 bytes, sleeping Pause before the second and third. Takes the lock
    // itself, so it must be called without Mutex held.
    auto emit = [&](const TOutput &out) -> bool {
        if (hostClosed || Master < 0)
            return false;
        size_t step = out.Chunk ? out.Chunk : out.Bytes.size();
        for (size_t at = 0; at < out.Bytes.size(); at += step) {
            if (at > 0)
                std::this_thread::sleep_for(out.Pause);
            const size_t len = std::min(step, out.Bytes.size() - at);
            if (!WriteAll(Master, out.Bytes.data() + at, len))
                return false;
            std::lock_guard lk(Mutex);
            S->Counters.BytesOut += len;
        }
        return true;
    };
    auto doneWriting = [&] {
        S->Writing = false;
        NotifyChange();
    };

    for (;;) {
        std::deque<std::vector<uint8_t>> outbox;
        std::optional<TOutput> held;
        bool writing = false;
        {
            std::lock_guard lk(Mutex);
            if (S->Stop)
                return;
            // The master is closed on this thread, so no poll or write here races the close;
            // HungUp makes it happen only once.
            if (S->HangRequested && !S->HungUp) {
                close(Master);
                Master = -1;
                S->HungUp = true;
                NotifyChange();
            }
            // Swapping out the whole queue lets the writes below run without the lock while
            // callers keep queueing.
            outbox.swap(S->Outbox);
            if (S->ReleaseRequested && S->Held) {
                held = std::move(*S->Held);
                S->Held.reset();
            }
            // Cleared even when nothing is held, so a release that comes before InjectHold does
            // not release a reply held later.
            S->ReleaseRequested = false;
            // Set in the same locked step that emptied Outbox and Held, so Sending() never sees a
            // moment where the work has left the shared state but Writing is still false.
            S->Writing = writing = held || !outbox.empty();
        }
        if (held) {
            bool ok = emit(*held);
            held.reset();
            std::lock_guard lk(Mutex);
            // Increments one of the two counters, chosen by whether the write succeeded.
            ++(ok ? S->Counters.Replies : S->Counters.RepliesDropped);
            NotifyChange();
        }
        // Once Master is -1 after a hang-up, emit fails and the raw bytes are dropped without
        // counting a report.
        for (auto &bytes : outbox) {
            bool ok = emit(TOutput{std::move(bytes)});
            std::lock_guard lk(Mutex);
            if (ok)
                ++S->Counters.Reports;
            NotifyChange();
        }
        if (writing) {
            std::lock_guard lk(Mutex);
            doneWriting();
        }

        pollfd pf[2] = {{WakeRead, POLLIN, 0}, {Master, POLLIN, 0}};
        bool watchMaster = Master >= 0 && !hostClosed;
        // While the program side is closed the master is not watched, so the loop wakes every
        // kClosedPollMs to check whether the port was opened again.
        int r = poll(pf, watchMaster ? 2 : 1, hostClosed ? kClosedPollMs : -1);
        if (r < 0 && errno != EINTR)
            return;
        if (pf[0].revents & POLLIN) {
            uint8_t drain[64];
            while (read(WakeRead, drain, sizeof drain) > 0) {
            }
        }
        // After a hang-up only the wake pipe matters; the loop serves only Stop and queued work,
        // which is dropped.
        if (Master < 0)
            continue;
        if (hostClosed) {
            pollfd q{Master, POLLIN, 0};
            // A zero-timeout poll: no POLLHUP means the program has the terminal open again.
            if (poll(&q, 1, 0) >= 0 && !(q.revents & POLLHUP))
                hostClosed = false; // opened again
            continue;
        }
        if (!(pf[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;

        uint8_t buf[kReadChunk];
        ssize_t n = read(Master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // The program closed its side: what was in flight is lost, as
            // with a real port. The device never opens the program's side,
            // or the port would look in use by another program: a flush of
            // the master drops what is still on its way to the terminal, a
            // settings request with flush (which the master passes to the
            // terminal) what the terminal already queued for reading.
            hostClosed = true;
            tcflush(Master, TCOFLUSH);
            termios t{};
            if (tcgetattr(Master, &t) == 0)
                tcsetattr(Master, TCSAFLUSH, &t);
            // A partial frame from before the close must not join bytes from the next open.
            rxCount = 0;
            std::lock_guard lk(Mutex);
            ++S->Counters.HostCloses;
            NotifyChange();
            continue;
        }
        {
            std::lock_guard lk(Mutex);
            S->Counters.BytesIn += static_cast<uint64_t>(n);
        }
        // Bounded receive buffer: an overflowing chunk starts it afresh.
        if (rxCount + static_cast<size_t>(n) > rx.size())
            rxCount = 0;
        std::copy(buf, buf + n, rx.begin() + rxCount);
        rxCount = static_cast<uint16_t>(rxCount + n);

        // Repeats so that several frames arriving in one read each get an answer; an incomplete
        // decode waits for more bytes.
        while (PacketComplete(rx, rxCount)) {
            uint16_t len = 0;
            uint8_t res = DecodeFrame(rx, pkt, len, rxCount);
            if (res == kFrameIncomplete)
                break;
            std::span<const uint8_t> packet(pkt.data(), len);
            TOutput out;
            {
                std::lock_guard lk(Mutex);
                ++S->Counters.Frames;
                bool probe = SimIsProbe(packet);
                // A probe is accepted even when the codec reports a bad frame; any other bad frame
                // is counted and gets no answer.
                if (res != kFrameOk && !probe) {
                    ++S->Counters.BadFrames;
                    NotifyChange();
                    continue;
                }
                S->Packets.push_back(TSimPacket{std::vector<uint8_t>(packet.begin(), packet.end())});
                if (S->Packets.size() > kPacketHistory)
                    S->Packets.pop_front();
                ++S->PacketsTotal;
                if (probe)
                    ++S->Counters.Probes;
                std::vector<uint8_t> reply = S->Proto.Handle(packet);
                // An error reply whose length field is 2 is counted as a rejected check word.
                if (!reply.empty() && reply.size() > kPktOverhead && reply[kPktPayload] == kSimPacketError &&
                    GetU16(reply, kPktLength) == 2)
                    ++S->Counters.BadCheckWords;
                // Probe replies are left as they are and the status stays armed for the next
                // non-probe reply.
                if (!reply.empty() && S->Status && !probe) {
                    reply = SimStatusReply(packet, *S->Status);
                    S->Status.reset();
                }
                if (reply.empty()) {
                    NotifyChange();
                    continue;
                }
                // Checked after the status replacement, so a silenced reply also uses up an armed
                // status.
                if (S->Silence > 0) {
                    if (S->Silence != SIZE_MAX)
                        --S->Silence;
                    ++S->Counters.RepliesDropped;
                    NotifyChange();
                    continue;
                }
                if (S->BadCheck) {
                    // Flips a byte of the last two, which SimSeal fills as the check word; a
                    // copied second frame below carries the same wrong word.
                    reply[reply.size() - 2] ^= 0xFF;
                    S->BadCheck = false;
                }
                // Garbage goes first in the same buffer; clear() makes the moved-from vector empty
                // for sure.
                out.Bytes = std::move(S->Garbage);
                S->Garbage.clear();
                auto frame = SimFrame(reply);
                out.Bytes.insert(out.Bytes.end(), frame.begin(), frame.end());
                if (S->Second) {
                    std::vector<uint8_t> second = S->Second->empty() ? reply : *S->Second;
                    // A given packet gets two bytes appended and sealed with a correct check word;
                    // a copy of the reply is used as it stands.
                    if (!S->Second->empty()) {
                        second.resize(second.size() + 2);
                        SimSeal(second);
                    }
                    auto f2 = SimFrame(second);
                    out.Bytes.insert(out.Bytes.end(), f2.begin(), f2.end());
                    S->Second.reset();
                }
                if (S->Truncate) {
                    // Cuts the combined garbage, reply and second frame; a keep larger than the
                    // total changes nothing.
                    out.Bytes.resize(std::min(out.Bytes.size(), *S->Truncate));
                    S->Truncate.reset();
                }
                out.Chunk = S->SplitChunk;
                out.Pause = S->SplitPause;
                // SplitPause is not reset, but with SplitChunk 0 emit makes one write and never
                // sleeps.
                S->SplitChunk = 0;
                // A held reply keeps its chunk and pause, and is sent when the top of the loop
                // sees ReleaseRequested.
                if (S->Hold) {
                    S->Hold = false;
                    S->Held = std::move(out);
                    NotifyChange();
                    continue;
                }
                S->Writing = true;
            }
            // Written without the lock, so a write stalled for up to kWriteStallMs does not block
            // the public calls.
            bool ok = emit(out);
            std::lock_guard lk(Mutex);
            ++(ok ? S->Counters.Replies : S->Counters.RepliesDropped);
            doneWriting();
        }
    }
}

// --- Faults ---

void TSimDevice::InjectStatus(uint8_t status) {
    std::lock_guard lk(Mutex);
    S->Status = status;
}

void TSimDevice::InjectBadCheckWord() {
    std::lock_guard lk(Mutex);
    S->BadCheck = true;
}

void TSimDevice::InjectSilence(size_t replies) {
    std::lock_guard lk(Mutex);
    S->Silence = replies;
}

void TSimDevice::InjectSplit(size_t chunk, std::chrono::milliseconds pause) {
    std::lock_guard lk(Mutex);
    S->SplitChunk = chunk;
    S->SplitPause = pause;
}

void TSimDevice::InjectTruncate(size_t keep) {
    std::lock_guard lk(Mutex);
    S->Truncate = keep;
}

void TSimDevice::InjectGarbage(std::vector<uint8_t> bytes) {
    std::lock_guard lk(Mutex);
    S->Garbage = std::move(bytes);
}

void TSimDevice::InjectSecondFrame(std::vector<uint8_t> packet) {
    std::lock_guard lk(Mutex);
    S->Second = std::move(packet);
}

void TSimDevice::InjectHold() {
    std::lock_guard lk(Mutex);
    S->Hold = true;
}

void TSimDevice::ReleaseHeld() {
    {
        std::lock_guard lk(Mutex);
        S->ReleaseRequested = true;
    }
    Wake();
}

bool TSimDevice::Sending() const {
    std::lock_guard lk(Mutex);
    // Counts a requested release of a held reply as sending, because the thread has not yet taken
    // it.
    return S->Writing || !S->Outbox.empty() || (S->ReleaseRequested && S->Held);
}

bool TSimDevice::HoldsReply() const {
    std::lock_guard lk(Mutex);
    return S->Held.has_value();
}

void TSimDevice::InjectVerifyWords(uint16_t w8, uint16_t w10, uint16_t w24, uint16_t w26) {
    std::lock_guard lk(Mutex);
    S->Proto.InjectedVerifyWords = std::array<uint16_t, 4>{w8, w10, w24, w26};
}

// An already held reply and a pending release are kept; only armed faults are cleared.
void TSimDevice::ClearFaults() {
    std::lock_guard lk(Mutex);
    S->Status.reset();
    S->BadCheck = false;
    S->Silence = 0;
    S->SplitChunk = 0;
    S->Garbage.clear();
    S->Second.reset();
    S->Truncate.reset();
    S->Hold = false;
    S->Proto.InjectedVerifyWords.reset();
}

void TSimDevice::HangUp() {
    {
        std::lock_guard lk(Mutex);
        S->HangRequested = true;
    }
    Wake();
    // Blocks, with WaitFor's default limit, until the thread has closed the master.
    WaitFor([](const TSimDevice &d) { return d.HungUp(); });
}

// --- Reports and raw output ---

void TSimDevice::SendRaw(std::vector<uint8_t> bytes) {
    {
        std::lock_guard lk(Mutex);
        S->Outbox.push_back(std::move(bytes));
    }
    Wake();
}

void TSimDevice::SendProgressReport(uint8_t stage, uint8_t result, uint16_t current, uint16_t maximum) {
    SendRaw(SimFrame(SimProgressReport(stage, result, current, maximum, Opt.ReportLead)));
}

void TSimDevice::SendStandAloneRun(uint8_t result, uint16_t steps) {
    SendStandAloneRuns(std::span<const uint8_t>(&result, 1), steps);
}

// All runs go into one buffer and one SendRaw, so they reach the program in one write and count as
// one report.
void TSimDevice::SendStandAloneRuns(std::span<const uint8_t> results, uint16_t steps) {
    std::vector<uint8_t> wire;
    for (uint8_t result : results) {
        const auto run = SimStandAloneRunFrames(result, steps, Opt.ReportLead);
        wire.insert(wire.end(), run.begin(), run.end());
    }
    SendRaw(std::move(wire));
}

// --- Chip contents ---

std::vector<uint8_t> TSimDevice::ChipImage() const {
    std::lock_guard lk(Mutex);
    return S->Proto.Chip.Image;
}

void TSimDevice::SetChipImage(size_t offset, const std::vector<uint8_t> &bytes) {
    std::lock_guard lk(Mutex);
    // The offset wraps around the image: offset 65530 with 10 bytes fills 65530..65535 and then
    // 0..3.
    for (size_t i = 0; i < bytes.size(); ++i)
        S->Proto.Chip.Image[(offset + i) % kSimImageSize] = bytes[i];
}

uint8_t TSimDevice::Register(uint16_t key) const {
    std::lock_guard lk(Mutex);
    return S->Proto.Chip.Registers[key];
}

void TSimDevice::SetRegister(uint16_t key, uint8_t value) {
    std::lock_guard lk(Mutex);
    S->Proto.Chip.Registers[key] = value;
}

std::vector<uint8_t> TSimDevice::RegisterSpace() const {
    std::lock_guard lk(Mutex);
    return S->Proto.Chip.Registers;
}

std::vector<uint8_t> TSimDevice::DownloadedBlock(uint16_t kbOffset) const {
    std::lock_guard lk(Mutex);
    auto it = S->Proto.Downloads.find(kbOffset);
    return it == S->Proto.Downloads.end() ? std::vector<uint8_t>{} : it->second;
}

std::vector<uint16_t> TSimDevice::DownloadedBlocks() const {
    std::lock_guard lk(Mutex);
    std::vector<uint16_t> kbs;
    for (const auto &[kb, block] : S->Proto.Downloads)
        kbs.push_back(kb);
    return kbs;
}

// --- Inspection ---

std::vector<TSimPacket> TSimDevice::ReceivedPackets() const {
    std::lock_guard lk(Mutex);
    return {S->Packets.begin(), S->Packets.end()};
}

size_t TSimDevice::PacketCount() const {
    std::lock_guard lk(Mutex);
    return S->PacketsTotal;
}

std::vector<uint8_t> TSimDevice::Commands() const {
    std::lock_guard lk(Mutex);
    std::vector<uint8_t> cmds;
    for (const auto &p : S->Packets)
        cmds.push_back(p.Command());
    return cmds;
}

TSimSetup TSimDevice::LastSetup() const {
    std::lock_guard lk(Mutex);
    return S->Proto.Setup;
}

std::vector<uint8_t> TSimDevice::FirmwareBlock(size_t block) const {
    std::lock_guard lk(Mutex);
    // A block number at or past kSimFwBlocks gives an empty vector rather than an index out of
    // range.
    return block < kSimFwBlocks ? S->Proto.FwBlocks[block] : std::vector<uint8_t>{};
}

TSimCounters TSimDevice::Counters() const {
    std::lock_guard lk(Mutex);
    return S->Counters;
}

bool TSimDevice::HungUp() const {
    std::lock_guard lk(Mutex);
    return S->HungUp;
}

// The generation is read before pred runs, so a change that happens between pred and the wait
// still ends the wait at once. When the deadline passes, pred is checked one last time and its
// value returned.
bool TSimDevice::WaitFor(const std::function<bool(const TSimDevice &)> &pred,
                         std::chrono::milliseconds limit) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        uint64_t gen;
        {
            std::lock_guard lk(Mutex);
            gen = S->Generation;
        }
        if (pred(*this))
            return true;
        // pred takes the lock itself through the public getters, so it runs only while this lock
        // is not held.
        std::unique_lock lk(Mutex);
        if (!Changed.wait_until(lk, deadline, [&] { return S->Generation != gen; })) {
            lk.unlock();
            return pred(*this);
        }
    }
}

bool TSimDevice::WaitForPackets(size_t n, std::chrono::milliseconds limit) const {
    return WaitFor([n](const TSimDevice &d) { return d.PacketCount() >= n; }, limit);
}
