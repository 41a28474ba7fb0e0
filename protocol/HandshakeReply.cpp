/*
 * Compares channel n's decoded frame with the expected device name; on a match it connects the
 * channel, clears what it owes, enables its gauge and speed button, logs the name (channel 1 also
 * shows it in the info panel), and leaves the channel idle with timeout 500.
 */
#include "protocol/HandshakeReply.h"

#include <string>

#include "forms/Controls.h"
#include "forms/ProgramVLTForm.h"
#include "platform/Format.h"
#include "protocol/ChannelOps.h"
#include "protocol/Frame.h"
#include "protocol/PortDiscovery.h"
#include "state/VltContext.h"

void HandleHandshakeReply(VltContext &ctx, int n, uint16_t length) {
    // Channels count from 1; k indexes the per-channel arrays.
    const size_t k = static_cast<size_t>(n - 1);
    // A fresh copy each time: a match overwrites it with the full name.
    TDeviceNameField name = ExpectedDeviceName;
    if (CheckHandshakeName(ctx.PacketBuf[k].data(), length, name, kHandshakeNameOffset) != 0)
        return;
    const std::string device = DeviceNameText(name);

    ctx.ChannelConnected[k] = 1;
    ctx.ChannelOwed[k].Forget();
    ctx.ChannelGauge[k]->Enabled = true;
    TProgramVLT &form = *ctx.Form;
    if (n == 1)
        form.InfoPanel.Caption = device;
    form.DevSpdBtn(n).Enabled = true;
    MemoDeviceLine(ctx, n, Format(n == 1 ? "Find Device : %s!" : "Find Device: %s!", device));
    ctx.ChannelOpCode[k] = OpIdle;
    ctx.ChannelTimeout[k] = 500;
}
