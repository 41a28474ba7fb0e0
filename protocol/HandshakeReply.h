#pragma once
// The programmer's answer to the probe: recognise it by its device name and
// mark the channel connected.
#include <cstdint>

struct VltContext;

// A decoded frame of `length` bytes is in channel n's packet area and the
// channel is not connected yet. A match connects the channel, which then owes
// nothing.
void HandleHandshakeReply(VltContext &ctx, int n, uint16_t length);
