/*
 * Runs the upgrade window's events on the shared UgContext and hands protocol work to the Ug
 * functions. A search lists the ports, opens only the first one and sends the probe; the first
 * frame that names the device sets DeviceFound to 1, and from then on each incoming frame is
 * judged as a reply to a running operation. After each decoded frame, a request held back by what
 * is still owed gets its chance to go. A hang-up or a countdown that runs out on Timer1 ends the
 * running operation as failed.
 */
#include "fwupgrade/UgHandlers.h"

#include <algorithm>

#include "forms/Dialogs.h"
#include "fwupgrade/FirmWareUGForm.h"
#include "fwupgrade/UgProtocol.h"
#include "platform/Format.h"
#include "protocol/Frame.h"
#include "protocol/FrameStream.h"
#include "protocol/PortDiscovery.h"
#include "serial/Comm.h"

namespace fwug {

namespace {

// Checks for a missing serial component as well as a closed port, so every handler may call it.
void ClosePortIfOpen(UgContext &ctx) {
    if (ctx.SPxComm1 && ctx.SPxComm1->IsOpen())
        ctx.SPxComm1->ClosePort();
}

} // namespace

void FormShow(UgContext &ctx) {
    TMemo &memo = ctx.Form->InfoMemo;
    memo.Add(" *        Modify/Add Vt7100 Chips Support             *");
    memo.Add(" *----------------------------------------------------*");
    ctx.Form->Caption = "Pelmor200VLT Firmware Upgrade Wizard - RV3";
    memo.Add(" * Add Option to Enable Prog Generic for FUSE Bank 2  *");
    memo.Add(" *                                                    *");
    memo.Add(Format(" *           更新区 CheckSum 1 = 0x%0.4x               *", 0x10DB));
    memo.Add(Format(" *           更新区 CheckSum 2 = 0x%0.4x               *", 0x4B5C));
    memo.Add(" *----------------------------------------------------*");
    memo.Add("");
    // The same two values the banner shows become the checksums a verify reply must carry. The
    // range 0x2000..0x4FFF spans 0x2FFF words, which UgStartUpgrade turns into 11 full 1024-word
    // blocks plus one partial block, 12 in all.
    ctx.ExpCheckSum2 = 0x4B5C;
    ctx.ExpCheckSum1 = 0x10DB;
    ctx.UgStartAddr = 0x2000;
    ctx.UgEndAddr = 0x4FFF;
    // The first port is probed as soon as the window shows.
    BitBtnFindClick(ctx);
}

void BitBtnFindClick(UgContext &ctx) {
    TFirmWareUG &f = *ctx.Form;
    // Any running operation is dropped first, so a late tick or reply finds nothing to move on.
    UgAbandonOperation(ctx);
    f.ComboBoxCOM.ClearItems();
    // Bytes buffered from before are discarded, so frame parsing starts afresh with the probe's
    // reply.
    ctx.UgRxCount = 0;
    f.ProgressBar1.SetProgress(0);
    f.ProgressBar1.ForeColor = TColor::Blue;
    ClosePortIfOpen(ctx);
    // A DeviceMap in the context, when set, replaces the system's serial device map.
    EnumeratePorts(f.ComboBoxCOM, ctx.DeviceMap ? ctx.DeviceMap() : SerialDeviceMap());
    // With no ports there is nothing to probe, and the device label keeps its text.
    if (f.ComboBoxCOM.Items.empty())
        return;
    const std::string port = f.ComboBoxCOM.Items.front();
    ctx.DeviceFound = 0;
    f.DevLabel.Caption = "Searching Devices............";
    f.InfoMemo.Add(Format("> Checking Device In %s............", port));
    if (!ctx.SPxComm1)
        return;
    // Another port, another programmer: it owes nothing of this one's.
    if (ctx.SPxComm1->CommName() != port)
        ForgetAnswersOwed(ctx);
    ctx.SPxComm1->SetCommName(port);
    ctx.SPxComm1->OpenPort(); // ECommsError ends the search; the caller shows it
    // The pause runs only when one is wired.
    if (ctx.Pause)
        ctx.Pause(50);
    // The probe goes only over a port that actually opened.
    if (ctx.SPxComm1->IsOpen())
        UgSendHandshake(ctx);
}

// Unlike a search, this probes nothing: the device stays unfound until the next search.
void BitBtnFreshClick(UgContext &ctx) {
    TFirmWareUG &f = *ctx.Form;
    UgAbandonOperation(ctx);
    f.SpdBtnDownLoad.Enabled = false;
    f.SpdBtnVerify.Enabled = false;
    ctx.DeviceFound = 0;
    f.ComboBoxCOM.ClearItems();
    ClosePortIfOpen(ctx);
    EnumeratePorts(f.ComboBoxCOM, ctx.DeviceMap ? ctx.DeviceMap() : SerialDeviceMap());
}

void SpdBtnDownLoadClick(UgContext &ctx) {
    UgStartUpgrade(ctx);
}

void SpdBtnVerifyClick(UgContext &ctx) {
    UgStartVerify(ctx);
}

void SpdBtnExitClick(UgContext &ctx) {
    ClosePortIfOpen(ctx);
    if (ctx.CloseWindow)
        ctx.CloseWindow();
}

void FormClose(UgContext &ctx) {
    ClosePortIfOpen(ctx);
}

void ComboBoxCOMChange(UgContext &ctx) {
    TComboBox &c = ctx.Form->ComboBoxCOM;
    // An index of -1 (nothing selected) or one past the list leaves Text as it was.
    if (c.ItemIndex >= 0 && static_cast<size_t>(c.ItemIndex) < c.Items.size())
        c.Text = c.Items[static_cast<size_t>(c.ItemIndex)];
}

void About1Click(UgContext &ctx) {
    if (ctx.Dialogs && ctx.AboutForm)
        ctx.Dialogs->ShowModal(*ctx.AboutForm);
}

void ClearInfo1Click(UgContext &ctx) {
    ctx.Form->InfoMemo.Clear();
}

void SPxComm1ReceiveData(UgContext &ctx, const uint8_t *buffer, uint16_t length) {
    AppendReceived(ctx.UgRxBuffer, ctx.UgRxCount, ctx.UgRxBeforeSend, buffer, length);
    uint8_t result = 0;
    uint16_t decoded = 0;
    bool early = false;
    while (
        NextFrame(ctx.UgRxBuffer, ctx.UgRxCount, ctx.UgRxBeforeSend, ctx.UgPacket, result, decoded, early)) {
        if (result != kFrameOk)
            continue; // too short or a bad escape: no frame of anybody's
        // Until the probe reply names the device, every frame is read as a handshake.
        if (ctx.DeviceFound == 1)
            UgHandleResponse(ctx, decoded, early);
        else
            UgHandleHandshakeReply(ctx, decoded);
        // A frame may settle what was owed, which frees a held request to go.
        UgSendHeldRequest(ctx);
    }
}

void SPxComm1RequestHangup(UgContext &ctx) {
    TFirmWareUG &f = *ctx.Form;
    // Closed at once, so that its lock goes and a search can open the port
    // again when the programmer is back.
    ClosePortIfOpen(ctx);
    ctx.DeviceFound = 0;
    // The programmer that comes back starts afresh: it owes nothing.
    ForgetAnswersOwed(ctx);
    f.SpdBtnDownLoad.Enabled = false;
    f.SpdBtnVerify.Enabled = false;
    f.DevLabel.Caption = "设备......";
    // Removes the first listed port, the one the search probed.
    f.ComboBoxCOM.DeleteItem(0);
    // An idle tool only loses the device, and no box opens.
    if (ctx.UgState != UgIdle)
        UgFailOperation(ctx, UgTextDeviceGone);
}

void Timer1Timer(UgContext &ctx) {
    if (ctx.UgState == UgIdle) {
        ctx.Form->Timer1.Enabled = false;
        return;
    }
    // ArmReplyTimeout sets 500, so the 500th tick sees 1 and fails the operation: 500 ticks of 20
    // ms, or 10 s.
    if (ctx.UgTimeout > 1) {
        --ctx.UgTimeout;
        return;
    }
    // Its answer may still come, late.
    ctx.UgOwed.GiveUp();
    UgFailOperation(ctx, UgStatusText(UgStatusTimeout));
}

} // namespace fwug
