#pragma once
// What a programmer still owes a program: its requests and probes not yet
// answered, in the order they were sent. Both programs keep one per port.
//
// The rule. The programmer answers one request at a time, in order, and its
// answer echoes the request's command (byte 0) and parameter (bytes 1-2); a
// probe's answer names the probe. So an answer to one entry proves that every
// earlier entry was answered or never will be, and a frame that names nothing
// owed is no answer. Nor is a frame that opened before a request went out
// that request's answer. Probes look alike, so a probe's answer answers the
// oldest probe owed. A request goes out at once when nothing but probes is
// owed. Otherwise it is held, the probe goes, and the request goes once a
// probe's answer leaves no request owed: what came before that answer (a late
// answer, its copy, a closing packet's answer) was not the request's. So a
// request given up on stays owed after its answer came, until a probe's answer
// takes it: a copy of that answer is never taken for the next identical
// request. A probe owed on its own never holds a new request back, so a lost
// probe answer costs at most the operation that waited for it.
#include <array>
#include <cstddef>
#include <cstdint>

// What a decoded frame says of itself, as far as the owed answers care.
struct TFrameFacts {
    bool ProbeAnswer = false; // the probe's three bytes and a name length
    bool Intact = false;      // a header and a check word that matches
    // It opened before the last request went out, so it is not that
    // request's answer.
    bool Early = false;
    uint8_t Command = 0;
    uint16_t Parameter = 0;
    uint16_t Length = 0;
};

class TOwedAnswers {
public:
    // What an entry is for: the answer the running operation waits for, the
    // answer to a closing packet (nobody waits for it), one given up on, or a
    // probe's.
    enum class Kind : uint8_t { Awaited, Closing, GivenUp, Probe };
    enum class Verdict : uint8_t {
        Awaited,    // the answer the running operation waits for
        Late,       // the answer to a closing packet or to a request given up on: dropped
        Probe,      // the answer to a probe owed
        StrayProbe, // a probe's answer with no probe owed: dropped
        Damaged,    // not intact, but long enough (10 bytes) to be the one awaited
        Unclaimed,  // answers nothing owed
    };
    enum class Offer : uint8_t {
        SendNow,       // recorded as sent
        HeldSendProbe, // waits until a probe's answer leaves no request owed; send the probe now
    };

    // A request about to be sent (kind Awaited or Closing). A request offered
    // while the previous one is still awaited replaces that operation: what it
    // waited for is given up. A held request is replaced by a newer one.
    Offer OfferRequest(uint8_t command, uint16_t parameter, Kind kind);
    // A probe sent.
    void Probed();
    // True once when the held request may go (a probe's answer left no
    // request owed): it is then recorded as sent.
    bool Release();
    // Judges a decoded frame and takes the entries it answers.
    Verdict Judge(const TFrameFacts &frame);
    // The running operation ended without its answer: what is owed may come
    // late or never, and a held request is not sent.
    void GiveUp();
    // The port went away or another programmer is used: nothing is owed.
    void Forget();

    bool Awaiting() const;
    bool Holding() const { return FHeld; }
    bool Owes() const { return FCount > 0; }

private:
    struct Entry {
        Kind What;
        uint8_t Command;
        uint16_t Parameter;
        // Probes sent back to back share one entry, which counts their answers
        // still to come.
        uint32_t Probes;
    };
    // Requests go out one at a time and probes sent back to back are one
    // entry, so at most a probe, a request and a probe are owed.
    static constexpr size_t kCapacity = 4;

    bool RequestOwed() const;
    void Append(Entry e);
    void TakeThrough(size_t i);

    std::array<Entry, kCapacity> FEntries{};
    size_t FCount = 0;
    bool FHeld = false;
    bool FCleared = false; // a probe's answer left no request owed
    Entry FHeldRequest{};
};
