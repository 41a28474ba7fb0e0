#include "fwupgrade/UgProtocol.h"

#include <algorithm>

#include "forms/Dialogs.h"
#include "fwupgrade/BlockScramble.h"
#include "fwupgrade/FirmWareUGForm.h"
#include "fwupgrade/FirmwareData.h"
#include "platform/Format.h"
#include "protocol/Frame.h"
#include "protocol/FrameStream.h"
#include "protocol/PortDiscovery.h"
#include "serial/Comm.h"

namespace fwug {

namespace {

constexpr uint8_t kStatusSuccess = 0;
constexpr uint8_t kStatusDone = 6;
// Any status but success draws the gauge red.
constexpr uint8_t kStatusFailed = 0xFF;

void Send(UgContext &ctx, uint16_t length) {
    // The send result is not used: with no open port the bytes go nowhere.
    if (ctx.SPxComm1 && length > 0)
        ctx.SPxComm1->SendData(ctx.UgTxBuffer.data(), length);
}

// A request in UgTxBuffer goes out. What is buffered then came before it, and
// is not its answer.
void SendRequest(UgContext &ctx, uint16_t length) {
    ctx.UgRxBeforeSend = ctx.UgRxCount;
    Send(ctx, length);
}

// Every request of an operation gets the full time for its reply.
void ArmReplyTimeout(UgContext &ctx) {
    ctx.UgTimeout = UgReplyTimeoutTicks;
    ctx.Form->Timer1.Enabled = true;
}

// A port that hung up (or never opened) answers nothing: an operation on it
// fails at once rather than by time-out. Without a serial component (tests)
// the bytes go nowhere, as before.
bool PortGone(const UgContext &ctx) {
    return ctx.SPxComm1 && !ctx.SPxComm1->IsOpen();
}

// A new operation replaces one still running: what that one waited for is
// given up when the new one offers its first request.
bool BeginOperation(UgContext &ctx, uint8_t state) {
    if (PortGone(ctx)) {
        UgFailOperation(ctx, UgTextDeviceGone);
        return false;
    }
    ctx.UgState = state;
    return true;
}

// Sends the running operation's first request, or holds it until nothing
// else is owed.
void SendFirstRequest(UgContext &ctx) {
    ArmReplyTimeout(ctx);
    if (ctx.UgState == UgUpgradeRunning)
        UgSendDataBlock(ctx, UgCmdDataBlock, ctx.UgCurAddr, static_cast<uint8_t>(ctx.UgBlockCount));
    else
        UgSendVerifyCmd(ctx, UgCmdVerify, ctx.UgEndAddr);
}

void EncodeAndSend(UgContext &ctx, uint16_t packetLen) {
    const auto &p = ctx.UgPacket;
    const uint16_t n = EncodeFrame(std::span<const uint8_t>(p).first(packetLen), ctx.UgTxBuffer);
    if (n == 0)
        return;
    const auto offer =
        ctx.UgOwed.OfferRequest(p[kPktCommand], GetU16(p, kPktArgument), TOwedAnswers::Kind::Awaited);
    if (offer == TOwedAnswers::Offer::SendNow) {
        SendRequest(ctx, n);
        return;
    }
    std::copy_n(ctx.UgTxBuffer.begin(), n, ctx.UgHeldFrame.begin());
    ctx.UgHeldLength = n;
    if (offer == TOwedAnswers::Offer::HeldSendProbe)
        UgSendHandshake(ctx);
}

} // namespace

std::string UgStatusText(uint8_t status) {
    switch (status) {
    case 0x00:
        return "操作成功！";
    case 0x23:
        return "数据包校验和不正确！";
    case 0x25:
        return "命令不正确或不认识";
    case 0x2A:
        return "数据包格式不对！";
    case 0x2C:
        return "编程过程出错，数据无法写入！";
    case 0x31:
        return "编程时内部校验不对！";
    case 0x34:
        return "总数据校验和不一致！";
    case 0x40:
        return "命令执行超时";
    default:
        return "操作失败！";
    }
}

void UgSendHandshake(UgContext &ctx) {
    static_assert(kProbeFrame.size() <= kUgTxBufferSize);
    std::copy(kProbeFrame.begin(), kProbeFrame.end(), ctx.UgTxBuffer.begin());
    ctx.UgOwed.Probed();
    Send(ctx, static_cast<uint16_t>(kProbeFrame.size()));
}

void UgSendHeldRequest(UgContext &ctx) {
    if (!ctx.UgOwed.Release())
        return;
    // Its full time counts from when it goes.
    ArmReplyTimeout(ctx);
    std::copy_n(ctx.UgHeldFrame.begin(), ctx.UgHeldLength, ctx.UgTxBuffer.begin());
    SendRequest(ctx, ctx.UgHeldLength);
}

bool UgSendDataBlock(UgContext &ctx, uint8_t cmd, uint16_t addr, uint8_t blockCount) {
    const uint16_t words = static_cast<uint16_t>(addr - kFirmwareBaseAddr);
    const size_t offset = 2u * words;
    if (offset + kFirmwareBlockSize > kFirmwareImageSize)
        return false;
    const uint8_t block = static_cast<uint8_t>(words / kFirmwareWordsPerBlock);
    auto &p = ctx.UgPacket;
    p[0] = cmd;
    PutU16(p, 1, addr);
    p[3] = block;
    p[4] = blockCount;
    p[5] = 0x0F;
    PutU16(p, 6, static_cast<uint16_t>(kFirmwareBlockSize));
    ScrambleBlock(block, std::span<const uint8_t>(FirmwareImage).subspan(offset, kFirmwareBlockSize),
                  std::span<uint8_t>(p).subspan(kPktPayload, kFirmwareBlockSize));
    EncodeAndSend(ctx, SealPacket(p));
    return true;
}

void UgSendVerifyCmd(UgContext &ctx, uint8_t cmd, uint16_t endAddr) {
    auto &p = ctx.UgPacket;
    p[0] = cmd;
    PutU16(p, 1, endAddr);
    p[3] = 0xF1;
    p[4] = 0;
    p[5] = 0;
    PutU16(p, 6, 0);
    EncodeAndSend(ctx, SealPacket(p));
}

bool UgHandleHandshakeReply(UgContext &ctx, uint16_t len) {
    ctx.UgOwed.Judge(ReadFrameFacts(ctx.UgPacket, len));
    TDeviceNameField name = ExpectedDeviceName;
    if (CheckHandshakeName(ctx.UgPacket.data(), len, name, kHandshakeNameOffset) != 0)
        return false;
    const std::string deviceName = DeviceNameText(name);
    ctx.DeviceFound = 1;
    ctx.Form->SpdBtnDownLoad.Enabled = true;
    ctx.Form->SpdBtnVerify.Enabled = true;
    ctx.Form->DevLabel.Caption = deviceName;
    UgAddInfoLine(ctx, Format("Find Device : %s!", deviceName));
    return true;
}

bool UgHandleResponse(UgContext &ctx, uint16_t len, bool early) {
    uint8_t status = 0;
    switch (ctx.UgOwed.Judge(ReadFrameFacts(ctx.UgPacket, len, early))) {
    case TOwedAnswers::Verdict::Awaited:
        status = CheckReplyStatus(ctx.UgPacket, len);
        break;
    case TOwedAnswers::Verdict::Probe:
        return true;
    case TOwedAnswers::Verdict::Damaged:
        // Maybe noise: the real answer may still come.
        ctx.UgOwed.GiveUp();
        status = kStatusChecksumError;
        break;
    default:
        return false;
    }
    if (status != kStatusSuccess && status != kStatusDone) {
        UgEndOperation(ctx, status);
        UgShowResultMsg(ctx, status);
        return true;
    }
    if (ctx.UgState == UgVerifyRunning)
        UgCheckVerifyReply(ctx, len);
    else
        UgOnDataBlockAck(ctx, status);
    return true;
}

void UgCheckVerifyReply(UgContext &ctx, uint16_t replyLength) {
    const auto &p = ctx.UgPacket;
    const uint16_t w8 = GetU16(p, 8);
    const uint16_t w10 = GetU16(p, 10);
    const uint16_t w24 = GetU16(p, 24);
    const uint16_t w26 = GetU16(p, 26);
    // A reply too short to carry the words would be judged on stale bytes of
    // an earlier packet.
    const bool ok = replyLength >= UgVerifyReplyMinLength && w26 == ctx.ExpCheckSum2 &&
                    w24 == ctx.ExpCheckSum1 && w8 == w26 && w10 == w24;
    const uint8_t status = ok ? kStatusSuccess : UgStatusChecksumMismatch;
    UgEndOperation(ctx, status);
    UgShowResultMsg(ctx, status);
}

void UgOnDataBlockAck(UgContext &ctx, uint8_t /*status*/) {
    ctx.UgCurAddr = static_cast<uint16_t>(ctx.UgCurAddr + 0x400);
    TGauge &g = ctx.Form->ProgressBar1;
    g.SetProgress(g.Progress() + 2);
    if (ctx.UgCurAddr < ctx.UgEndAddr && ctx.UgCurAddr != 0) {
        ArmReplyTimeout(ctx);
        UgSendDataBlock(ctx, UgCmdDataBlock, ctx.UgCurAddr, static_cast<uint8_t>(ctx.UgBlockCount));
        return;
    }
    UgEndOperation(ctx, kStatusSuccess);
    UgShowResultMsg(ctx, kStatusSuccess);
}

void UgShowResultMsg(UgContext &ctx, uint8_t status) {
    const std::string text = UgStatusText(status);
    if (ctx.Dialogs) {
        if (status == kStatusSuccess)
            ctx.Dialogs->BeepInformation(text);
        else
            ctx.Dialogs->Error(text);
    }
    UgAddInfoLine(ctx, text);
}

void UgFailOperation(UgContext &ctx, const std::string &text) {
    // Ended before the box opens: the box's own event loop must not see a
    // running operation.
    UgEndOperation(ctx, kStatusFailed);
    if (ctx.Dialogs)
        ctx.Dialogs->Error(text);
    UgAddInfoLine(ctx, text);
}

void ForgetAnswersOwed(UgContext &ctx) {
    ctx.UgOwed.Forget();
}

void UgAbandonOperation(UgContext &ctx) {
    ctx.UgOwed.GiveUp();
    ctx.UgState = UgIdle;
    ctx.Form->Timer1.Enabled = false;
}

void UgStartProgress(UgContext &ctx, uint16_t startPos, uint16_t maxValue) {
    TGauge &g = ctx.Form->ProgressBar1;
    g.SetMaxValue(maxValue);
    g.SetProgress(startPos);
    g.ForeColor = TColor::Blue;
}

void UgEndOperation(UgContext &ctx, uint8_t status) {
    ctx.UgState = UgIdle;
    ctx.Form->Timer1.Enabled = false;
    TGauge &g = ctx.Form->ProgressBar1;
    g.ForeColor = status == kStatusSuccess ? TColor::Blue : TColor::Red;
    g.SetProgress(g.MaxValue());
}

void UgAddInfoLine(UgContext &ctx, const std::string &text) {
    ctx.Form->InfoMemo.Add("> " + text);
}

void UgStartUpgrade(UgContext &ctx) {
    if (!BeginOperation(ctx, UgUpgradeRunning))
        return;
    ctx.UgCurAddr = ctx.UgStartAddr;
    const uint16_t span = static_cast<uint16_t>(ctx.UgEndAddr - ctx.UgStartAddr);
    ctx.UgBlockCount = static_cast<uint16_t>(span / 1024 + (span % 1024 != 0 ? 1 : 0));
    UgStartProgress(ctx, 2, ctx.UgBlockCount);
    SendFirstRequest(ctx);
}

void UgStartVerify(UgContext &ctx) {
    if (!BeginOperation(ctx, UgVerifyRunning))
        return;
    UgStartProgress(ctx, 10, 100);
    SendFirstRequest(ctx);
}

} // namespace fwug
