#pragma once
// The replies of a connected programmer: decode, check, move the channel's
// operation one step on.
#include <cstdint>

struct VltContext;

// A decoded frame of `length` bytes from channel n's connected programmer is
// in its packet area. What the channel owes judges it (TOwedAnswers): the
// awaited answer moves the operation on, a probe's answer may let a held
// request go, a late answer is dropped, and what answers nothing owed is
// tried as a progress report. A damaged frame that is no report, long enough
// to be the awaited answer, fails the operation as "Packet Error!". False
// when the frame was not taken. `early`: it opened before the channel's last
// request went out.
bool HandleResponse(VltContext &ctx, int n, uint16_t length, bool early = false);

// Step handlers, called by HandleResponse after a good status.
void OnHeaderAck(VltContext &ctx, int n);
void OnDataBlockAck(VltContext &ctx, int n);
void OnProgramReply(VltContext &ctx, int n);
void OnVerifyReply(VltContext &ctx, int n);
void CompareDataBlock(VltContext &ctx, int n);
void OnChipInfoReply(VltContext &ctx, int n);
// Read Chip runs on channel 1 only.
void OnReadBlockReply(VltContext &ctx);
