#pragma once
// The receive side's byte layer, shared by both programs: received blocks go
// into a bounded receive buffer, and frames come out of it.
//
// 0xC0 never occurs inside a frame, so every 0xC0 ends what came before it:
// each stretch between two delimiters is decoded on its own as soon as its
// closing delimiter is in, and that delimiter then opens the next stretch.
// Bytes before the first delimiter, a stretch of nothing and one that opens
// with a whole trailer (five 0xFF: a trailer with noise after it) are
// dropped; nothing waits for a trailer.
#include <cstdint>
#include <span>

#include "state/OwedAnswers.h"

//
// `sent` counts the bytes at the front of the buffer that were in before the
// port's last request went out: a stretch that opened among them cannot be
// that request's answer (it is `early`).

// Appends a received block. A block that would not fit drops what was
// buffered (no frame is that long, so it was noise); a block longer than the
// whole buffer keeps its tail, where a frame could still end.
void AppendReceived(std::span<uint8_t> rx, uint16_t &count, uint16_t &sent, const uint8_t *block,
                    uint16_t length);

// Decodes the next stretch into `packet` (DecodeFrame's result and length)
// and leaves its closing delimiter at the front of `rx`. False while no
// stretch is closed yet.
bool NextFrame(std::span<uint8_t> rx, uint16_t &count, uint16_t &sent, std::span<uint8_t> packet,
               uint8_t &result, uint16_t &length, bool &early);

// What a decoded frame of `length` bytes in `packet` names: a probe's answer
// (the probe's three bytes and a name length; its check word is not
// examined), or an intact reply with its command and parameter.
TFrameFacts ReadFrameFacts(std::span<const uint8_t> packet, uint16_t length, bool early = false);
