#include "app/ReceiveEvents.h"

#include <exception>
#include <string>

#include "forms/Controls.h"
#include "forms/ProgramVLTForm.h"
#include "protocol/ChannelOps.h"
#include "protocol/CommandPackets.h"
#include "protocol/Frame.h"
#include "protocol/FrameStream.h"
#include "protocol/HandshakeReply.h"
#include "protocol/ReplyHandling.h"
#include "serial/Comm.h"
#include "state/VltContext.h"

void SPxCommReceiveData(VltContext &ctx, int n, const uint8_t *buffer, uint16_t length) {
    const size_t k = static_cast<size_t>(n - 1);
    ctx.ChannelTimeout[k] = 500;
    auto &count = ctx.ChannelRxCount[k];
    auto &sent = ctx.ChannelRxBeforeSend[k];
    AppendReceived(ctx.ChannelRxBuffer[k], count, sent, buffer, length);
    // Each frame is judged on its own, several to a block. A report whose
    // log save fails still lets the later frames be judged; the failure is
    // raised once the block is done.
    std::exception_ptr failure;
    uint8_t result = 0;
    uint16_t decoded = 0;
    bool early = false;
    while (NextFrame(ctx.ChannelRxBuffer[k], count, sent, ctx.PacketBuf[k], result, decoded, early)) {
        if (result != kFrameOk)
            continue; // too short or a bad escape: no frame of anybody's
        try {
            if (ctx.ChannelConnected[k] == 0)
                HandleHandshakeReply(ctx, n, decoded);
            else
                HandleResponse(ctx, n, decoded, early);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        SendHeldRequest(ctx, n);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SPxCommReceiveError(VltContext &ctx, int n, uint32_t) {
    const size_t k = static_cast<size_t>(n - 1);
    ctx.ChannelRxCount[k] = 0;
    ctx.ChannelBusy[k] = 0;
}

void SPxCommRequestHangup(VltContext &ctx, int n) {
    const size_t k = static_cast<size_t>(n - 1);
    if (ctx.ChannelComm[k])
        ctx.ChannelComm[k]->ClosePort();
    ctx.ChannelConnected[k] = 0;
    ctx.ChannelOwed[k].Forget();
    ctx.ChannelGauge[k]->Enabled = false;
    // The first entry goes, and the chosen one keeps pointing at its port.
    ctx.Form->ComboBoxCOM.DeleteItem(0);
}

void Timer1Timer(VltContext &ctx) {
    for (int n = 1; n <= kChannels; ++n) {
        const size_t k = static_cast<size_t>(n - 1);
        if (ctx.ChannelBusy[k] != 1)
            continue;
        ctx.ChannelTimeout[k] = static_cast<uint16_t>(ctx.ChannelTimeout[k] - 1);
        if (ctx.ChannelTimeout[k] != 0)
            continue;
        const std::string who = ctx.ChannelOpCode[k] == OpSetup ? "Device" : "Chip";
        ctx.Form->AddInfoLine(who + std::to_string(n) + ": Operation Timeout!");
        // Its answer may still come, late.
        ctx.ChannelOwed[k].GiveUp();
        EndOperation(ctx, n, 1);
    }
}
