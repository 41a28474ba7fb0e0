#include "protocol/FrameStream.h"

#include <algorithm>
#include <cstring>

#include "protocol/Frame.h"
#include "protocol/PortDiscovery.h"

void AppendReceived(std::span<uint8_t> rx, uint16_t &count, uint16_t &sent, const uint8_t *block,
                    uint16_t length) {
    if (block == nullptr || length == 0)
        return;
    // Whoever emptied the buffer (a line error, a search) dropped what came
    // before the request with it.
    sent = std::min(sent, count);
    if (static_cast<size_t>(count) + length > rx.size()) {
        count = 0;
        sent = 0;
        if (length > rx.size()) {
            block += length - rx.size();
            length = static_cast<uint16_t>(rx.size());
        }
    }
    std::memcpy(rx.data() + count, block, length);
    count = static_cast<uint16_t>(count + length);
}

namespace {

// Drops the first `n` of the `count` buffered bytes.
void DropFront(std::span<uint8_t> rx, uint16_t &count, uint16_t &sent, size_t n) {
    std::memmove(rx.data(), rx.data() + n, count - n);
    count = static_cast<uint16_t>(count - n);
    sent = static_cast<uint16_t>(sent > n ? sent - n : 0);
}

} // namespace

bool NextFrame(std::span<uint8_t> rx, uint16_t &count, uint16_t &sent, std::span<uint8_t> packet,
               uint8_t &result, uint16_t &length, bool &early) {
    count = static_cast<uint16_t>(std::min<size_t>(count, rx.size()));
    for (;;) {
        const auto end = rx.begin() + count;
        const auto opening = std::find(rx.begin(), end, kFrameDelimiter);
        DropFront(rx, count, sent, static_cast<size_t>(opening - rx.begin()));
        const auto closing = std::find(rx.begin() + (count > 0 ? 1 : 0), rx.begin() + count, kFrameDelimiter);
        if (closing == rx.begin() + count)
            return false;
        const auto at = static_cast<size_t>(closing - rx.begin());
        if (at == 1) {
            DropFront(rx, count, sent, 1); // a stretch of nothing
            continue;
        }
        // A frame's closing delimiter is followed by its trailer: a stretch
        // that opens with the whole trailer is that trailer with noise after
        // it. No frame opens so: a report's second byte is its stage.
        const bool trailer =
            at > kFrameTrailerLength && std::all_of(rx.begin() + 1, rx.begin() + 1 + kFrameTrailerLength,
                                                    [](uint8_t b) { return b == kFrameTrailerByte; });
        if (trailer) {
            DropFront(rx, count, sent, at);
            continue;
        }
        early = sent > 0;
        uint16_t stretch = static_cast<uint16_t>(at + 1);
        length = 0;
        result = DecodeFrame(rx.first(at + 1), packet, length, stretch);
        DropFront(rx, count, sent, at);
        return true;
    }
}

TFrameFacts ReadFrameFacts(std::span<const uint8_t> packet, uint16_t length, bool early) {
    TFrameFacts f;
    f.Length = length;
    f.Early = early;
    if (length > packet.size())
        return f;
    f.ProbeAnswer = length >= 4 &&
                    std::equal(kProbeFrame.begin() + 1, kProbeFrame.begin() + 4, packet.begin()) &&
                    packet[3] != 0;
    f.Intact = ReplyCheckWordGood(packet, length);
    if (length >= kPktHeaderSize) {
        f.Command = packet[kPktCommand];
        f.Parameter = GetU16(packet, kPktArgument);
    }
    return f;
}
