#pragma once
// A programmer's frames as a channel receives them: answers that echo the
// request they answer, stray replies that answer nothing, progress reports.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Frame.h"
#include "state/VltContext.h"

// A reply packet: the given header (bytes 0-5), the payload's length, the
// payload, then its check word.
inline std::vector<uint8_t> ReplyWithHeader(std::span<const uint8_t, 6> header,
                                            const std::vector<uint8_t> &payload) {
    std::vector<uint8_t> p(kPktOverhead + payload.size());
    std::copy(header.begin(), header.end(), p.begin());
    PutU16(p, kPktLength, static_cast<uint16_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), p.begin() + kPktPayload);
    SealPacket(p);
    return p;
}

// A status reply naming command 0xEE, which no request carries: it answers
// nothing owed.
inline std::vector<uint8_t> StrayReply(uint8_t status) {
    std::vector<uint8_t> p(kPktOverhead + 1);
    PutPacketHeader(p, 0xEE, 0, 0x30, 0, 1);
    p[kPktPayload] = status;
    SealPacket(p);
    return p;
}

// The header of the frame last sent on channel n, decoded from its wire
// buffer.
inline std::array<uint8_t, 6> LastSentHeader(const VltContext &ctx, int n) {
    const auto &wire = ctx.WireBuf[static_cast<size_t>(n - 1)];
    std::vector<uint8_t> rx(wire.begin(), wire.end());
    std::vector<uint8_t> packet(kPacketSize);
    uint16_t count = static_cast<uint16_t>(rx.size()), length = 0;
    std::array<uint8_t, 6> header{};
    if (DecodeFrame(rx, packet, length, count) == kFrameOk)
        std::copy_n(packet.begin(), header.size(), header.begin());
    return header;
}

// The programmer's answer to the frame last sent on channel n: a status, or
// 4096 bytes of data.
inline std::vector<uint8_t> StatusAnswer(const VltContext &ctx, int n, uint8_t status) {
    return ReplyWithHeader(LastSentHeader(ctx, n), {status});
}
inline std::vector<uint8_t> DataAnswer(const VltContext &ctx, int n, std::span<const uint8_t> data) {
    return ReplyWithHeader(LastSentHeader(ctx, n), std::vector<uint8_t>(data.begin(), data.end()));
}

// An idle programmer's progress report: its first eight bytes add up to 0.
inline std::vector<uint8_t> Report(uint8_t stage, uint8_t result = 0) {
    std::vector<uint8_t> p = {0x88, stage, result, 0, 0, 0, 0, 0, 0, 0};
    uint8_t sum = 0;
    for (size_t i = 0; i < 7; ++i)
        sum = static_cast<uint8_t>(sum + p[i]);
    p[7] = static_cast<uint8_t>(-sum);
    return p;
}

// Puts a decoded frame into channel n's packet area, where the receive path
// leaves it for the handlers; returns its length.
inline uint16_t PutDecoded(VltContext &ctx, int n, const std::vector<uint8_t> &packet) {
    auto &area = ctx.PacketBuf[static_cast<size_t>(n - 1)];
    std::copy(packet.begin(), packet.end(), area.begin());
    return static_cast<uint16_t>(packet.size());
}

inline std::vector<uint8_t> Framed(const std::vector<uint8_t> &packet) {
    std::vector<uint8_t> wire(packet.size() * 2 + kFrameOverhead);
    wire.resize(EncodeFrame(packet, wire));
    return wire;
}
