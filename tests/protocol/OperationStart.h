#pragma once
// Starts an operation on a connected channel as the command buttons do: its
// code, BeginOperation, then its first request through the real sender, so
// that the channel owes that request's answer.
#include <cstdint>

#include "protocol/ChannelOps.h"
#include "protocol/CommandPackets.h"
#include "state/VltContext.h"

inline void StartOperation(VltContext &ctx, int n, uint8_t code, uint16_t transferKB) {
    const size_t k = static_cast<size_t>(n - 1);
    ctx.ChannelConnected[k] = 1;
    ctx.ChannelOpCode[k] = code;
    ctx.TransferKB = transferKB;
    BeginOperation(ctx, n);
    switch (code) {
    case OpSetup:
        SendSetupPacket(ctx, n, CmdSetup, 0, "f.bin");
        break;
    case OpDataBlocks:
        SendDataBlock(ctx, n, CmdDataBlock, 0);
        break;
    case OpProgram:
        SendFullPacket(ctx, n, CmdProgram, 0);
        break;
    case OpReadInfo:
        SendSettingsPacket(ctx, n, CmdReadInfo, kReadInfoParam);
        break;
    case OpVerify:
    case OpReadChip:
        if (ctx.MemoryImageFlag)
            SendSettingsPacket(ctx, n, CmdVerifyRead, 0);
        else
            SendFullPacket(ctx, n, CmdVerifyRead, 0);
        break;
    default:
        break;
    }
}
