/*
 * Manages the serial ports behind the programmer channels. Refresh closes every port and clears
 * each channel's connected, busy and owed state. It then disables the device buttons and lists the
 * ports again. Find does the same resets, then opens the listed ports in order, one per channel,
 * and sends a probe on each port that opened.
 */
#include "app/PortConnection.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "forms/Controls.h"
#include "forms/ProgramVLTForm.h"
#include "platform/Format.h"
#include "protocol/PortDiscovery.h"
#include "serial/Comm.h"
#include "state/VltContext.h"

void SleepPause(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void BitBtnFreshClick(VltContext &ctx, const TPortScan &scan) {
    TProgramVLT &f = *ctx.Form;
    f.ComboBoxCOM.ClearItems();
    for (size_t k = 0; k < kChannels; ++k) {
        if (ctx.ChannelComm[k]->IsOpen())
            ctx.ChannelComm[k]->ClosePort();
        ctx.ChannelConnected[k] = 0;
        ctx.ChannelBusy[k] = 0;
        ctx.ChannelOwed[k].Forget();
    }
    for (int n = 1; n <= kChannels; ++n)
        f.DevSpdBtn(n).Enabled = false;
    // Without a DeviceMap in the scan, an empty map is passed to EnumeratePorts.
    EnumeratePorts(f.ComboBoxCOM, scan.DeviceMap ? scan.DeviceMap() : TSerialDeviceMap{});
}

void BitBtnFindCOMClick(VltContext &ctx, const TPortScan &scan) {
    TProgramVLT &f = *ctx.Form;
    f.ComboBoxCOM.ClearItems();
    for (size_t k = 0; k < kChannels; ++k) {
        ctx.ChannelRxCount[k] = 0;
        ctx.ChannelBusy[k] = 0;
        // Whatever port it gets, its programmer owes nothing yet.
        ctx.ChannelOwed[k].Forget();
        // Every port closes here; a channel that gets none back (fewer ports
        // listed, or the scan stopped by a failed open) must not look connected.
        ctx.ChannelConnected[k] = 0;
        TGauge &g = *ctx.ChannelGauge[k];
        g.Enabled = false;
        g.SetProgress(0);
        g.ForeColor = TColor::Blue;
        if (ctx.ChannelComm[k]->IsOpen())
            ctx.ChannelComm[k]->ClosePort();
    }
    for (int n = 1; n <= kChannels; ++n)
        f.DevSpdBtn(n).Enabled = false;
    EnumeratePorts(f.ComboBoxCOM, scan.DeviceMap ? scan.DeviceMap() : TSerialDeviceMap{});

    // Positional binding: list item i serves channel i + 1.
    const size_t bound = std::min<size_t>(f.ComboBoxCOM.Items.size(), kChannels);
    for (size_t k = 0; k < bound; ++k) {
        const int n = static_cast<int>(k) + 1;
        const std::string port = f.ComboBoxCOM.Items[k];
        // The timeout is reset to 500 before the port opens and the probe goes out.
        ctx.ChannelTimeout[k] = 500;
        ctx.ChannelConnected[k] = 0;
        f.InfoPanel.Caption = "Searching Devices............";
        f.AddInfoLine(Format("Checking Device %d In %s............", n, port));
        TComm &comm = *ctx.ChannelComm[k];
        comm.SetCommName(port);
        comm.OpenPort();
        // An unset Pause means no wait between opening the port and probing it.
        if (scan.Pause)
            scan.Pause(50);
        // A port that failed to open gets no probe, and its channel stays unconnected.
        if (comm.IsOpen())
            SendProbe(ctx, n);
    }
}

void ComboBoxCOMChange(VltContext &) {}
