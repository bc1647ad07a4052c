// Entry points of the HDMI transmitter: each call is checked against the
// failure injector, done under the platform lock and journaled. Fault key:
// "hdmi <id>" (calls without an id use the any-key).
#include "mpi_hdmi.h"

#include <cstdio>
#include <string>

#include "mediahdmi.h"
#include "mediaplatform.h"

namespace {
// The mutex is recursive, so a thread that already holds it may lock again; it is free for others
// only when the outermost guard ends.
typedef std::lock_guard<std::recursive_mutex> T_Guard;

// Fault key, "hdmi 0" for id 0.
std::string Key(HI_HDMI_ID_E i_enHdmi)
{
    return "hdmi " + std::to_string(int(i_enHdmi));
}

// The id with a leading space, to be appended straight to the journal wording: "HDMI open" becomes
// "HDMI open 0".
std::string Id(HI_HDMI_ID_E i_enHdmi)
{
    return " " + std::to_string(int(i_enHdmi));
}

CMediaHdmi& Hdmi()
{
    return CMediaHdmi::Instance();
}
} // namespace

HI_S32 HI_MPI_HDMI_Init(const HI_HDMI_INIT_PARA_S* pstInitPara)
{
    std::string strEntry = "HDMI init";
    if (pstInitPara != nullptr)
        strEntry += " force " + std::to_string(int(pstInitPara->enForceMode));
    // There is no id in this call, so no fault key is passed.
    return CMediaPlatform::Instance().Call("HI_MPI_HDMI_Init", strEntry, [&] { return Hdmi().Init(pstInitPara); });
}

// Not through Call(): ending the event thread must not hold the platform
// lock, which the thread may be waiting for.
HI_S32 HI_MPI_HDMI_DeInit(HI_VOID)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    // Declared outside the block because the result must outlive the first guard.
    HI_S32 s32Ret;
    {
        // Covers the fault check alone; the closing brace releases the lock before the event
        // thread is ended.
        T_Guard objGuard(objMedia.Mutex());
        s32Ret = objMedia.Injected("HI_MPI_HDMI_DeInit");
    }
    // Runs unlocked, but only if the caller does not hold the platform lock either: with a
    // recursive mutex an outer hold would survive the block above and the wait for the thread
    // could deadlock.
    if (s32Ret == HI_SUCCESS)
        s32Ret = Hdmi().DeInit();
    // Locked again for the journal. Other threads can get in between the two guards, so their
    // entries may stand before "HDMI deinit" although they ran during it.
    T_Guard objGuard(objMedia.Mutex());
    return objMedia.Record("HDMI deinit", s32Ret);
}

HI_S32 HI_MPI_HDMI_Open(HI_HDMI_ID_E enHdmi)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_Open", "HDMI open" + Id(enHdmi), [&] { return Hdmi().Open(enHdmi); }, Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_Close(HI_HDMI_ID_E enHdmi)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_Close", "HDMI close" + Id(enHdmi), [&] { return Hdmi().Close(enHdmi); }, Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_Start(HI_HDMI_ID_E enHdmi)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_Start", "HDMI start" + Id(enHdmi), [&] { return Hdmi().Start(enHdmi); }, Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_Stop(HI_HDMI_ID_E enHdmi)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_Stop", "HDMI stop" + Id(enHdmi), [&] { return Hdmi().Stop(enHdmi); }, Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_GetAttr(HI_HDMI_ID_E enHdmi, HI_HDMI_ATTR_S* pstAttr)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_GetAttr", "HDMI get attr" + Id(enHdmi), [&] { return Hdmi().GetAttr(enHdmi, pstAttr); },
        Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_SetAttr(HI_HDMI_ID_E enHdmi, const HI_HDMI_ATTR_S* pstAttr)
{
    std::string strEntry = "HDMI attr" + Id(enHdmi);
    if (pstAttr != nullptr) {
        char szText[96];
        // With 32-bit values the longest text is 80 characters plus the terminator, so 96 bytes
        // hold it; recount when adding a field.
        snprintf(szText, sizeof(szText), " fmt %d mode %d audio %d %u Hz %u bit", int(pstAttr->enVideoFmt),
                 int(pstAttr->enVidOutMode), int(pstAttr->bEnableAudio), pstAttr->u32SampleRate, pstAttr->u32BitDepth);
        strEntry += szText;
    }
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_SetAttr", strEntry, [&] { return Hdmi().SetAttr(enHdmi, pstAttr); }, Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_GetInfoFrame(HI_HDMI_ID_E enHdmi, HI_HDMI_INFOFRAME_TYPE_E enType, HI_HDMI_INFOFRAME_S* pstFrame)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_GetInfoFrame", "HDMI get infoframe" + Id(enHdmi) + " type " + std::to_string(int(enType)),
        [&] { return Hdmi().GetInfoFrame(enHdmi, enType, pstFrame); }, Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_SetInfoFrame(HI_HDMI_ID_E enHdmi, const HI_HDMI_INFOFRAME_S* pstFrame)
{
    std::string strEntry = "HDMI infoframe" + Id(enHdmi);
    if (pstFrame != nullptr) {
        char szText[64];
        // The type tells which member of the union is filled, so it must be tested before a member
        // is read. Two audio channels give " audio 2 ch"; types other than these two are journaled
        // by number, without touching the union.
        if (pstFrame->enInfoFrameType == HI_INFOFRAME_TYPE_AVI)
            snprintf(szText, sizeof(szText), " AVI fmt %d mode %d",
                     int(pstFrame->unInfoFrame.stAVIInfoFrame.enTimingMode),
                     int(pstFrame->unInfoFrame.stAVIInfoFrame.enOutputType));
        else if (pstFrame->enInfoFrameType == HI_INFOFRAME_TYPE_AUDIO)
            snprintf(szText, sizeof(szText), " audio %u ch", pstFrame->unInfoFrame.stAUDInfoFrame.u32ChannelCount);
        else
            snprintf(szText, sizeof(szText), " type %d", int(pstFrame->enInfoFrameType));
        strEntry += szText;
    }
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_SetInfoFrame", strEntry, [&] { return Hdmi().SetInfoFrame(enHdmi, pstFrame); }, Key(enHdmi));
}

// Done by hand under the lock, because the entry tells what was read and can be completed only
// after the work, whereas Call() takes its text beforehand.
HI_S32 HI_MPI_HDMI_Force_GetEDID(HI_HDMI_ID_E enHdmi, HI_HDMI_EDID_S* pstEdid)
{
    CMediaPlatform& objMedia = CMediaPlatform::Instance();
    T_Guard objGuard(objMedia.Mutex());
    HI_S32 s32Ret = objMedia.Injected("HI_MPI_HDMI_Force_GetEDID", Key(enHdmi));
    // An injected fault skips the read and leaves the caller's structure as it was.
    if (s32Ret == HI_SUCCESS)
        s32Ret = Hdmi().ForceGetEdid(enHdmi, pstEdid);
    std::string strEntry = "HDMI get edid" + Id(enHdmi);
    // The structure is looked at only after success, which has to mean that the pointer was usable
    // and filled in. A valid block of 256 gives " 256 bytes", a success without valid data "
    // none", and a failure adds nothing.
    if (s32Ret == HI_SUCCESS)
        strEntry += pstEdid->u8EdidValid ? " " + std::to_string(pstEdid->u32EdidLength) + " bytes" : " none";
    return objMedia.Record(strEntry, s32Ret);
}

HI_S32 HI_MPI_HDMI_CEC_Enable(HI_HDMI_ID_E enHdmi)
{
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_CEC_Enable", "HDMI cec enable" + Id(enHdmi), [&] { return Hdmi().CecEnable(enHdmi); },
        Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_CEC_GetStatus(HI_HDMI_ID_E enHdmi, HI_HDMI_CEC_STATUS_S* pstStatus)
{
    // The entry holds just the id; the status itself goes only to the caller.
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_CEC_GetStatus", "HDMI cec status" + Id(enHdmi),
        [&] { return Hdmi().CecGetStatus(enHdmi, pstStatus); }, Key(enHdmi));
}

HI_S32 HI_MPI_HDMI_CEC_SendCommand(HI_HDMI_ID_E enHdmi, const HI_HDMI_CEC_CMD_S* pstCmd)
{
    std::string strEntry = "HDMI cec command" + Id(enHdmi);
    if (pstCmd != nullptr) {
        char szText[48];
        // Addresses are decimal and the opcode is hexadecimal, padded to two digits: source 4,
        // destination 0, opcode 4 gives " 4->0 0x04". Byte-sized fields need at most 14
        // characters, well within the buffer.
        snprintf(szText, sizeof(szText), " %u->%u 0x%02x", pstCmd->u8SrcAddr, pstCmd->u8DstAddr, pstCmd->u8Opcode);
        strEntry += szText;
    }
    return CMediaPlatform::Instance().Call(
        "HI_MPI_HDMI_CEC_SendCommand", strEntry, [&] { return Hdmi().CecSendCommand(enHdmi, pstCmd); }, Key(enHdmi));
}
