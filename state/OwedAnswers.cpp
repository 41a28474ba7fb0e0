/*
 * Keeps, per port, an ordered list of sent requests and probes. OfferRequest and Probed add
 * entries, Judge removes those a frame answers, GiveUp marks requests given up, and Forget clears
 * everything. A request offered while another is owed waits in FHeldRequest. Once a probe's answer
 * leaves no request owed, Judge sets FCleared, and Release then appends the request once.
 */
#include "state/OwedAnswers.h"

#include <algorithm>

namespace {
// Header and check word: anything shorter is no reply.
constexpr uint16_t kShortestReply = 10;
} // namespace

bool TOwedAnswers::RequestOwed() const {
    return std::any_of(FEntries.begin(), FEntries.begin() + static_cast<long>(FCount),
                       [](const Entry &e) { return e.What != Kind::Probe; });
}

bool TOwedAnswers::Awaiting() const {
    return std::any_of(FEntries.begin(), FEntries.begin() + static_cast<long>(FCount),
                       [](const Entry &e) { return e.What == Kind::Awaited; });
}

void TOwedAnswers::Append(Entry e) {
    // Back-to-back probes raise the last probe entry's count instead of taking a slot; the count
    // stops at UINT32_MAX.
    if (e.What == Kind::Probe && FCount > 0 && FEntries[FCount - 1].What == Kind::Probe) {
        auto &run = FEntries[FCount - 1].Probes;
        run += run < UINT32_MAX ? 1 : 0;
        return;
    }
    // Cannot happen while requests go one at a time; were it to, the oldest
    // entry is the one whose answer is likeliest lost.
    if (FCount == kCapacity)
        TakeThrough(0);
    FEntries[FCount++] = e;
}

// Removes entries 0..i and shifts the rest forward; with three entries, TakeThrough(1) leaves the
// old third entry alone at index 0.
void TOwedAnswers::TakeThrough(size_t i) {
    std::move(FEntries.begin() + static_cast<long>(i) + 1, FEntries.begin() + static_cast<long>(FCount),
              FEntries.begin());
    FCount -= i + 1;
}

TOwedAnswers::Offer TOwedAnswers::OfferRequest(uint8_t command, uint16_t parameter, Kind kind) {
    for (size_t i = 0; i < FCount; ++i)
        if (FEntries[i].What == Kind::Awaited)
            FEntries[i].What = Kind::GivenUp;
    const Entry request{kind, command, parameter, 0};
    FCleared = false;
    if (!RequestOwed()) {
        FHeld = false;
        Append(request);
        return Offer::SendNow;
    }
    FHeld = true;
    FHeldRequest = request;
    return Offer::HeldSendProbe;
}

void TOwedAnswers::Probed() {
    Append({Kind::Probe, 0, 0, 1});
}

bool TOwedAnswers::Release() {
    // A copy of a late answer comes before the probe's answer.
    if (!FHeld || !FCleared)
        return false;
    FHeld = false;
    FCleared = false;
    Append(FHeldRequest);
    return true;
}

TOwedAnswers::Verdict TOwedAnswers::Judge(const TFrameFacts &frame) {
    if (frame.ProbeAnswer) {
        // With [Closing, Probe(1)] the count reaches 0 and both entries go; with [Closing,
        // Probe(2)] only Closing goes and one probe answer stays owed.
        for (size_t i = 0; i < FCount; ++i)
            if (FEntries[i].What == Kind::Probe) {
                // Everything sent before the oldest probe owed is done with.
                if (--FEntries[i].Probes == 0)
                    TakeThrough(i);
                else if (i > 0)
                    TakeThrough(i - 1);
                FCleared = !RequestOwed();
                return Verdict::Probe;
            }
        return Verdict::StrayProbe;
    }
    if (frame.Intact) {
        for (size_t i = 0; i < FCount; ++i) {
            const Entry e = FEntries[i];
            // An early frame cannot be the awaited answer, but it may still match a closing or
            // given-up entry.
            if (e.What != Kind::Probe && !(frame.Early && e.What == Kind::Awaited) &&
                e.Command == frame.Command && e.Parameter == frame.Parameter) {
                // A given-up entry stays owed (only earlier ones go), so a copy of its answer is
                // judged Late again.
                if (e.What != Kind::GivenUp)
                    TakeThrough(i);
                else if (i > 0)
                    TakeThrough(i - 1);
                return e.What == Kind::Awaited ? Verdict::Awaited : Verdict::Late;
            }
        }
        return Verdict::Unclaimed;
    }
    // An unchecked frame counts as damaged only when it is at least 10 bytes long, is not early,
    // and something is awaited.
    return frame.Length >= kShortestReply && !frame.Early && Awaiting() ? Verdict::Damaged
                                                                        : Verdict::Unclaimed;
}

void TOwedAnswers::GiveUp() {
    FHeld = false;
    for (size_t i = 0; i < FCount; ++i)
        if (FEntries[i].What != Kind::Probe)
            FEntries[i].What = Kind::GivenUp;
}

void TOwedAnswers::Forget() {
    FCount = 0;
    FHeld = false;
    FCleared = false;
}
