/*
 * Passes the receivers' video frames to the decoder and their audio frames to the outputs. Video
 * goes through frame control, then a cache that gathers frames from a key frame on, then display
 * and crop setup when the size is new, and finally the decoder. Audio goes through a sample rate
 * check, is cut into chunks of the output's frame size and may wait in a delay queue before the
 * players get it. Video state, frame control and audio have a lock each, and these three are not
 * held together. A timeout resets both sides, and program-dependent display steps go through
 * replaceable hooks.
 */
#include "decoder/avstreamwriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/logger.h"
#include "baselib/mutexguard.h"
#include "baselib/paramtable.h"
#include "mpp/userpic.h"
#include "mpp/vpss.h"

#include "common/linkled.h"
#include "common/statistics.h"

#include "decoder/displayowner.h"
#include "decoder/streamwriterhooks.h"

// Never null: it starts at the default object and SetHooks puts that back for a null argument, so
// the callers use it without a test.
std::atomic<CStreamWriterHooks*> CAVStreamWriter::s_pHooks(&CStreamWriterHooks::s_objDefault);
// INT32_MAX is also where ParseFourInts clamps, so until SetCropValueLimit is called this limit
// refuses nothing.
std::atomic<SInt32> CAVStreamWriter::s_s32CropValueMax(INT32_MAX);

void CAVStreamWriter::SetCropValueLimit(SInt32 i_s32Max)
{
    s_s32CropValueMax.store(i_s32Max);
}

namespace {
// Sample rates the outputs can be restarted at; anything else is a broken
// stream and would stop the audio for good.
const SInt32 MIN_SAMPLE_RATE = 8000;
const SInt32 MAX_SAMPLE_RATE = 192000;
const UInt32 MAX_AUDIO_DELAY_MS = 1000;

// The settings are read on the receivers' threads while a controller may
// reload them: each read is a copy under the parameter table's lock.
std::string Setting(const char* i_pszBuffer)
{
    return CopyParam(i_pszBuffer);
}

// Read at every frame that could not be sent: a copy on the stack, as the
// buffer holds at most ten characters.
SInt32 FrameCacheSize()
{
    char szCopy[sizeof g_szFrameCacheSize[0]];
    CopyParam(g_szFrameCacheSize[0], szCopy);
    // Text that is not a number gives 0, which turns the frame cache off.
    return atoi(szCopy);
}
} // namespace

// The start rate of 48001 differs from a stream's usual 48000, so the first such audio frame takes
// the rate change path in WriteAudioStream, which restarts the outputs and works out the delay
// depth.
CAVStreamWriter::CAVStreamWriter()
    : m_apAO{nullptr, nullptr}, m_bHasAO(FALSE), m_pVDEC(nullptr), m_u32Group(0), m_pOwner(nullptr),
      m_s32SampleRate(48001), m_au32MonInfo{0, 0, 0, 0}, m_u32Width(0), m_u32Height(0), m_u32TimeoutCnt(0),
      m_bResolutionKnown(0), m_s32FrameCacheCnt(FrameCacheSize()), m_u8ChnIndex(0),
      m_u8SrcIndicator(0), m_apu8Chunk{nullptr, nullptr}, m_u32ChunkHeld(0), m_u32ChunkSize(0), m_u32AudioDelayDepth(0),
      m_u32DelayedCnt(0), m_u8AudioDisabled(0)
{
}

CAVStreamWriter::~CAVStreamWriter()
{
    // The list owns its frames: they are clones made in FrameCached and are released either here
    // or in SendCachedAndFrame.
    for (T_VideoFrm* pFrm : m_listCachedFrm)
        T_VideoFrm::Release(pFrm);
    delete[] m_apu8Chunk[0];
    delete[] m_apu8Chunk[1];
    ClearAudioCache();
}

void CAVStreamWriter::SetHooks(CStreamWriterHooks* i_pHooks)
{
    s_pHooks.store(i_pHooks != nullptr ? i_pHooks : &CStreamWriterHooks::s_objDefault);
}

Bool CAVStreamWriter::SettingIsYes(const char* i_pszValue)
{
    // One character and the terminator are enough, as only the first letter counts: "yes" and "Y"
    // both mean yes.
    char szCopy[2];
    CopyParam(i_pszValue, szCopy, sizeof(szCopy));
    return szCopy[0] == 'y' || szCopy[0] == 'Y';
}

SInt32 CAVStreamWriter::DelayMultiplier(UInt32 i_u32Width)
{
    // Grows with the picture width: 1920 gives 10 and 3840 gives 20. Low delay mode forces 0.
    return SettingIsYes(g_szLowDelayMode) ? 0 : static_cast<SInt32>(i_u32Width / 192);
}

SInt32 CAVStreamWriter::Init(CAO* const* i_apAO, CVDEC* i_pVDEC, UInt32 i_u32Group, CDisplayOwner* i_pOwner,
                             UInt8 i_u8SrcIndicator, UInt8 i_u8ChnIndex)
{
    // Tells only that an array of two outputs was passed; either entry may still be null, so later
    // code tests each one.
    m_bHasAO = i_apAO != nullptr;
    m_apAO[0] = m_bHasAO ? i_apAO[0] : nullptr;
    m_apAO[1] = m_bHasAO ? i_apAO[1] : nullptr;
    m_pVDEC = i_pVDEC;
    m_u32Group = i_u32Group;
    m_pOwner = i_pOwner;
    m_u8SrcIndicator = i_u8SrcIndicator;
    m_u8ChnIndex = i_u8ChnIndex;
    // The size is still 0x0, so the first frame sets up the display anyway. Starting at 1 lets
    // OnStreamTimeout report a source that never delivers a frame.
    m_bResolutionKnown = 1;
    CLinkLED::SetLinkFlag(m_u32Group);

    CMutexGuard objGuard(&m_objAudioMutex);
    CAO* pAO = nullptr;
    if (m_apAO[0] != nullptr) {
        pAO = m_apAO[0];
        m_aobjPlayer[0].m_pAO = pAO;
    } else if (m_apAO[1] != nullptr) {
        pAO = m_apAO[1];
        m_aobjPlayer[1].m_pAO = pAO;
    }
    if (pAO != nullptr && pAO->m_PtNumPerFrm > 0) {
        // The chunk size in bytes for each of the two buffers: 1024 points per frame give 2048. It
        // stays 0 without a usable output, and WriteAudioStream then passes frames on uncut.
        m_u32ChunkSize = 2 * pAO->m_PtNumPerFrm;
        for (int i = 0; i < 2; ++i) {
            // Frees the buffers of an earlier Init; on the first call they are null.
            delete[] m_apu8Chunk[i];
            m_apu8Chunk[i] = new UInt8[m_u32ChunkSize];
        }
    }
    m_u32ChunkHeld = 0;
    return 0;
}

Bool CAVStreamWriter::PassesFrameCtrl(const T_VideoFrm& i_stFrm)
{
    if (!SettingIsYes(g_szEnableFrmCtrl))
        return TRUE;
    CMutexGuard objGuard(&m_objFrmCtrlMutex);
    SInt32 s32GOPLength = i_stFrm.s32GOPLength;
    SInt32 s32GOPPos = i_stFrm.s32GOPPos;
    // A GOP length of 0 means the frame brings no GOP data, so length and position are worked out
    // from time stamps and key frames. The calculator depends on seeing the frames in order, hence
    // the lock around both steps.
    if (s32GOPLength == 0)
        m_objGOPCalc.Calc(i_stFrm.u64PTS, T_VideoFrm::IsKeyFrame(i_stFrm.u8FrameType), &s32GOPLength, &s32GOPPos);
    if (!m_objFrmRateCtrl.NeedDropFrame(i_stFrm.u64PTS, s32GOPLength, s32GOPPos))
        return TRUE;
    LOG_WARN("frame control discard, frame type<%s>", T_VideoFrm::TypeName(i_stFrm.u8FrameType));
    return FALSE;
}

// True when the frame was taken into the cache or dropped by the cache rule.
// Under the video lock.
Bool CAVStreamWriter::FrameCached(const T_VideoFrm& i_stFrm)
{
    // A count of 0 or less means no caching: the frame goes straight on to the decoder.
    if (m_s32FrameCacheCnt <= 0)
        return FALSE;
    // The cache has to begin with a key frame, because the frames after it cannot be decoded
    // without one. TRUE makes the caller stop here, so the frame is lost on purpose.
    if (m_listCachedFrm.empty() && !T_VideoFrm::IsKeyFrame(i_stFrm.u8FrameType)) {
        LOG_WARN("frame discard, frame type<%s>", T_VideoFrm::TypeName(i_stFrm.u8FrameType));
        return TRUE;
    }
    // With a count of 3, a key frame and the next two are cloned and held. The fourth finds the
    // list full, sets the count to 0 and returns FALSE, so the caller sends the three and then the
    // fourth. If a clone fails that frame is lost, but the answer is still TRUE.
    if (m_listCachedFrm.size() < static_cast<size_t>(m_s32FrameCacheCnt)) {
        T_VideoFrm* pCopy = T_VideoFrm::Clone(&i_stFrm);
        if (pCopy != nullptr)
            m_listCachedFrm.push_back(pCopy);
        return TRUE;
    }
    // Caching stays off from here until a timeout, a new size or a failed send loads the count
    // again.
    m_s32FrameCacheCnt = 0;
    return FALSE;
}

void CAVStreamWriter::TakeFrameSize(const T_VideoFrm& i_stFrm)
{
    CMutexGuard objGuard(&m_objVideoMutex);
    m_u32Width = i_stFrm.u16Width;
    m_u32Height = i_stFrm.u16Height;
}

SInt32 CAVStreamWriter::WriteVedioStream(T_VideoFrm* i_pFrm, SInt32 i_s32Discard)
{
    if (i_pFrm == nullptr || i_pFrm->pstStream == nullptr) {
        LOG_ERROR("WriteVedioStream without a frame");
        return 0;
    }
    const T_VideoFrm& stFrm = *i_pFrm;
    Bool bBack = FALSE, bSizeChanged = FALSE;
    {
        CMutexGuard objGuard(&m_objVideoMutex);
        bBack = m_u32TimeoutCnt != 0;
        m_u32TimeoutCnt = 0;
        // The stored size changes only in TakeFrameSize, after the cache has filled. Until then
        // each frame of the new size comes through here again and reloads the count, which does no
        // harm to the fill test, as that compares the list length.
        bSizeChanged = stFrm.u16Width != m_u32Width || stFrm.u16Height != m_u32Height;
        if (bSizeChanged)
            m_s32FrameCacheCnt = FrameCacheSize();
    }
    if (bBack) {
        CLinkLED::SetLinkFlag(m_u32Group);
        LOG_INFO("stream received now");
    }
    if (bSizeChanged) {
        ResetFrameCtrl();
        // Taken only after the video lock has been released, which keeps the locks from being
        // nested.
        CMutexGuard objGuard(&m_objAudioMutex);
        SetPlayersDelay(DelayMultiplier(stFrm.u16Width));
    }
    if (!PassesFrameCtrl(stFrm))
        return 0;
    // Checked after frame control, so a discarded first frame has still been seen by the GOP and
    // rate calculation.
    if (i_s32Discard != 0) {
        LOG_WARN("first frame discard, frame type<%s>", T_VideoFrm::TypeName(stFrm.u8FrameType));
        return 0;
    }
    Bool bShow = FALSE;
    {
        CMutexGuard objGuard(&m_objVideoMutex);
        if (FrameCached(stFrm))
            return 0;
        // A lost stream clears m_bResolutionKnown, so the display is set up again even when the
        // stream returns at its old size; otherwise the no-source state would remain. The decision
        // is made under the lock and the display work is done outside it.
        bShow = !m_bResolutionKnown || (m_u32Width == 0 && m_u32Height == 0) || stFrm.u16Width != m_u32Width ||
                stFrm.u16Height != m_u32Height;
    }
    if (bShow) {
        CStreamWriterHooks* pHooks = s_pHooks.load();
        // The default ResetDisplay uses m_pOwner without a test, so this check is its
        // precondition.
        if (m_pOwner != nullptr)
            pHooks->ResetDisplay(*this, stFrm);
        // Must come before ApplyCrop: SetCropParam calculates the tile from the stored width and
        // height, and would otherwise use the old size.
        TakeFrameSize(stFrm);
        pHooks->ApplyCrop(*this);
        {
            CMutexGuard objGuard(&m_objVideoMutex);
            m_bResolutionKnown = 1;
        }
        char szSize[32];
        snprintf(szSize, sizeof szSize, "%ux%u", static_cast<UInt32>(stFrm.u16Width),
                 static_cast<UInt32>(stFrm.u16Height));
        CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, szSize);
        CStatistics::SetStatUInt(STAT_ITEM_STREAM_FRAME_RATE, stFrm.u8FrameRate);
    }
    SendCachedAndFrame(i_pFrm);
    return 0;
}

void CAVStreamWriter::SendCachedAndFrame(T_VideoFrm* i_pFrm)
{
    std::list<T_VideoFrm*> listCached;
    {
        CMutexGuard objGuard(&m_objVideoMutex);
        // Takes the whole list at once, so the video lock is not held while the decoder is busy.
        // The frames now belong to the local list.
        listCached.swap(m_listCachedFrm);
    }
    Bool bFailed = FALSE;
    {
        // The decoder's owner may stop and start it again meanwhile (a
        // window re-seat): the sends and their reset see it either running
        // or not, never half way.
        CMutexGuard objUse(m_pVDEC != nullptr ? &m_pVDEC->m_objUseMutex : nullptr);
        for (T_VideoFrm* pCached : listCached) {
            // A failure does not end the loop: the remaining frames are still tried and, above
            // all, released.
            if (m_pVDEC == nullptr || !m_pVDEC->SendStream(pCached->pstStream))
                bFailed = TRUE;
            T_VideoFrm::Release(pCached);
        }
        if (m_pVDEC == nullptr || !m_pVDEC->SendStream(i_pFrm->pstStream))
            bFailed = TRUE;
        // One reset after all sends, however many failed, and still under the decoder's lock.
        if (bFailed && m_pVDEC != nullptr)
            m_pVDEC->Reset();
    }
    if (bFailed) {
        CMutexGuard objGuard(&m_objVideoMutex);
        // The list is empty now, so with caching enabled the next frames are dropped until a key
        // frame starts a fresh cache. The reset decoder thus begins with a frame it can decode.
        m_s32FrameCacheCnt = FrameCacheSize();
    }
}

SInt32 CAVStreamWriter::OnStreamTimeout()
{
    Bool bFirst = FALSE, bLost = FALSE;
    SInt32 s32CacheCnt = 0;
    {
        CMutexGuard objGuard(&m_objVideoMutex);
        // WriteVedioStream zeroes the counter, so the link flag is cleared once per interruption
        // and not at each timeout.
        bFirst = m_u32TimeoutCnt == 0;
        ++m_u32TimeoutCnt;
        // Reached at the tenth timeout in a row. Clearing m_bResolutionKnown makes the loss be
        // reported once, until a frame sets it again.
        bLost = m_u32TimeoutCnt > 9 && m_bResolutionKnown;
        if (bLost)
            m_bResolutionKnown = 0;
        m_s32FrameCacheCnt = FrameCacheSize();
        s32CacheCnt = m_s32FrameCacheCnt;
    }
    if (bFirst)
        CLinkLED::ClearLinkFlag(m_u32Group);
    if (m_pVDEC != nullptr) {
        // The same lock as in SendCachedAndFrame, so the reset cannot fall between the sends of
        // one batch.
        CMutexGuard objUse(&m_pVDEC->m_objUseMutex);
        m_pVDEC->Reset();
    }
    ResetFrameCtrl();
    {
        CMutexGuard objGuard(&m_objAudioMutex);
        ClearAudioCache();
        // The delay setting may have been changed meanwhile, so the depth is worked out anew for
        // the emptied queue.
        CalcAudioDelayFrames();
        // The fixed factor replaces the width-based one, which comes back when WriteVedioStream
        // sees a frame of a different size.
        SetPlayersDelay(SettingIsYes(g_szLowDelayMode) ? 0 : 255);
    }
    if (bLost) {
        // The crop belongs to the lost stream's size, so it is switched off before the no-source
        // picture is put up.
        if (m_pOwner != nullptr && m_pOwner->DisplayVPSS() != nullptr)
            m_pOwner->DisplayVPSS()->DisableCrop();
        LOG_INFO("stream timeout, now restart the stream receiver");
        CStatistics::SetStatValue(STAT_ITEM_STREAM_RESOLUTION, "0x0");
        CStatistics::SetStatUInt(STAT_ITEM_STREAM_FRAME_RATE, 0);
        s_pHooks.load()->ShowNoSource(*this);
    }
    return s32CacheCnt;
}

void CAVStreamWriter::InitFrameCtrl(SInt32 i_s32IntfSync)
{
    // Besides the reset that ResetFrameCtrl does, this sets the output's sync value and the
    // control period. The lock keeps PassesFrameCtrl from seeing the new state half applied.
    CMutexGuard objGuard(&m_objFrmCtrlMutex);
    m_objGOPCalc.Reset();
    m_objFrmRateCtrl.Reset();
    m_objFrmRateCtrl.SetIntfSync(static_cast<UInt32>(i_s32IntfSync), atoi(Setting(g_szFrameCtrlPeriod).c_str()));
}

void CAVStreamWriter::ResetFrameCtrl()
{
    CMutexGuard objGuard(&m_objFrmCtrlMutex);
    m_objGOPCalc.Reset();
    m_objFrmRateCtrl.Reset();
}

SInt32 CAVStreamWriter::SetCropParam()
{
    // Without an owner or a VPSS the calculation still runs, because it also refreshes
    // m_au32MonInfo.
    CVPSS* pVPSS = m_pOwner != nullptr ? m_pOwner->DisplayVPSS() : nullptr;
    UInt32 u32Width = 0, u32Height = 0;
    {
        CMutexGuard objGuard(&m_objVideoMutex);
        u32Width = m_u32Width;
        u32Height = m_u32Height;
    }
    RECT_S stRect;
    switch (CalcCropRect(u32Width, u32Height, Setting(g_szCropParam[0]).c_str(), Setting(g_szMonParam[0]).c_str(),
                         m_au32MonInfo, &stRect)) {
    case CROP_DISABLE:
        if (pVPSS != nullptr)
            pVPSS->DisableCrop();
        break;
    case CROP_TILE:
        if (u32Width != 0 && u32Height != 0 && pVPSS != nullptr)
            pVPSS->EnableCrop(&stRect);
        break;
    // Refused parameters and a size not known yet leave the crop as it is.
    default: break;
    }
    return 0;
}

namespace {
// "%d:%d:%d:%d" as the settings are written; values that are missing stay
// 0, and values beyond the int range are clamped.
void ParseFourInts(const char* i_pszText, SInt64* o_as64Values)
{
    // The caller zeroes the array first. "3:x" stores 3 and leaves the other three at 0, as
    // parsing ends at the first part without digits.
    const char* pszPos = i_pszText;
    for (int i = 0; i < 4; ++i) {
        char* pszEnd = nullptr;
        long long s64Value = strtoll(pszPos, &pszEnd, 10);
        if (pszEnd == pszPos)
            return;
        if (s64Value > INT32_MAX)
            s64Value = INT32_MAX;
        if (s64Value < INT32_MIN)
            s64Value = INT32_MIN;
        o_as64Values[i] = s64Value;
        if (*pszEnd != ':')
            return;
        pszPos = pszEnd + 1;
    }
}

// Offset and size of tile i_s64Index of i_s64Count along a side of
// i_u32Side pixels, in 16-pixel blocks; the first (side mod 16n) / 16
// tiles are one block larger.
void SplitSide(UInt32 i_u32Side, SInt64 i_s64Count, SInt64 i_s64Index, SInt64* o_ps64Pos, SInt64* o_ps64Size)
{
    // Side 1080 in 2 tiles: the unit is 32, the quotient 33 and one block is left over. Tile 0
    // gets 544 pixels at 0, and tile 1 gets 528 at 16 * (1 + 33) = 544. The last 8 pixels do not
    // fill a block and belong to no tile.
    SInt64 s64Unit = 16 * i_s64Count;
    SInt64 s64Quot = i_u32Side / s64Unit;
    SInt64 s64Left = (i_u32Side % s64Unit) / 16;
    if (i_s64Index < s64Left) {
        *o_ps64Size = 16 * (s64Quot + 1);
        *o_ps64Pos = *o_ps64Size * i_s64Index;
    } else {
        *o_ps64Size = 16 * s64Quot;
        *o_ps64Pos = 16 * (s64Left + i_s64Index * s64Quot);
    }
}

// Bezel in pixels (a multiple of 16) on the inner edges of a tile along one
// side; false when the quotient is not a usable number.
bool BezelPixels(UInt32 i_u32Side, UInt32 i_u32Active, UInt32 i_u32Outer, SInt64 i_s64Last, SInt64* o_ps64Pixels)
{
    // The caller has checked that outer is not below active, so the subtraction cannot wrap.
    // Active 1000 and outer 1040 give a border of 20. For side 1920 and two tiles that is 1920 *
    // 20 / (16 * 2040), about 1.18 blocks, cut to one block or 16 pixels.
    UInt32 u32Border = (i_u32Outer - i_u32Active) / 2;
    double f64Den = 16.0 * (static_cast<double>(i_u32Active) * static_cast<double>(i_s64Last + 1) +
                            2.0 * static_cast<double>(i_s64Last) * u32Border);
    double f64Blocks = static_cast<double>(i_u32Side) * u32Border / f64Den;
    // Tested before the conversion to an integer, which is undefined for infinite, NaN or far too
    // large values.
    if (!std::isfinite(f64Blocks) || f64Blocks < 0 || f64Blocks >= 65536.0)
        return false;
    *o_ps64Pixels = 16 * static_cast<SInt64>(f64Blocks);
    return true;
}

// Column 0 loses the bezel on its right, the last column on its left, the
// others on both sides.
void TrimBezel(SInt64 i_s64Bezel, SInt64 i_s64Index, SInt64 i_s64Last, SInt64* io_ps64Pos, SInt64* io_ps64Size)
{
    // Three tiles of 640 with a bezel of 16 become 624 pixels at 0, 608 at 656 and 624 at 1296.
    if (i_s64Index == 0) {
        *io_ps64Size -= i_s64Bezel;
    } else if (i_s64Index == i_s64Last) {
        *io_ps64Pos += i_s64Bezel;
        *io_ps64Size -= i_s64Bezel;
    } else {
        *io_ps64Pos += i_s64Bezel;
        *io_ps64Size -= 2 * i_s64Bezel;
    }
}
} // namespace

CAVStreamWriter::E_CropResult CAVStreamWriter::CalcCropRect(UInt32 i_u32Width, UInt32 i_u32Height,
                                                            const char* i_pszCrop, const char* i_pszMon,
                                                            UInt32* o_au32MonInfo, RECT_S* o_pstRect)
{
    // The monitor text holds active width, outer width, active height and outer height, but
    // o_au32MonInfo is filled as both active sizes and then both outer ones. It is written before
    // the first return, so the caller gets it whatever the result.
    SInt64 as64Mon[4] = {0, 0, 0, 0};
    ParseFourInts(i_pszMon, as64Mon);
    UInt32 u32ActiveW = static_cast<UInt32>(as64Mon[0]), u32OuterW = static_cast<UInt32>(as64Mon[1]);
    UInt32 u32ActiveH = static_cast<UInt32>(as64Mon[2]), u32OuterH = static_cast<UInt32>(as64Mon[3]);
    o_au32MonInfo[0] = u32ActiveW;
    o_au32MonInfo[1] = u32ActiveH;
    o_au32MonInfo[2] = u32OuterW;
    o_au32MonInfo[3] = u32OuterH;
    // Unusable monitor sizes are no error: the tile is then cut without a bezel.
    bool bMonValid = u32ActiveW != 0 && u32OuterW != 0 && u32ActiveH != 0 && u32OuterH != 0 &&
                     u32ActiveW <= u32OuterW && u32ActiveH <= u32OuterH;

    SInt64 as64Crop[4] = {0, 0, 0, 0};
    ParseFourInts(i_pszCrop, as64Crop);
    // The last row and last column come first, then the tile's own row and column. "1:1:0:1" is
    // the top right tile of a 2x2 wall; at 1920x1080 without a bezel it is 960x544 at (960, 0).
    SInt64 s64LastRow = as64Crop[0], s64LastCol = as64Crop[1], s64Row = as64Crop[2], s64Col = as64Crop[3];
    if (s64LastRow == 0 && s64LastCol == 0 && s64Row == 0 && s64Col == 0)
        return CROP_DISABLE;
    auto Refuse = [&]() {
        // The log shows columns before rows, the reverse of the setting's order.
        LOG_INFO("crop param <%d:%d:%d:%d:%d> .", 1, static_cast<int>(s64LastCol), static_cast<int>(s64LastRow),
                 static_cast<int>(s64Col), static_cast<int>(s64Row));
        return CROP_INVALID;
    };
    const SInt64 s64Max = s_s32CropValueMax.load();
    // From here on the tile counts are at least 1, so SplitSide does not divide by zero, and the
    // index lies inside the wall.
    if (s64LastRow < 0 || s64LastCol < 0 || s64Row < 0 || s64Col < 0 || s64Col > s64LastCol || s64Row > s64LastRow ||
        s64LastRow > s64Max || s64LastCol > s64Max || s64Row > s64Max || s64Col > s64Max)
        return Refuse();
    // After the range check, so a bad setting is reported even while no size is known.
    if (i_u32Width == 0 || i_u32Height == 0)
        return CROP_NONE;

    SInt64 s64X, s64W, s64Y, s64H;
    SplitSide(i_u32Width, s64LastCol + 1, s64Col, &s64X, &s64W);
    SplitSide(i_u32Height, s64LastRow + 1, s64Row, &s64Y, &s64H);
    if (bMonValid) {
        SInt64 s64BezelH = 0, s64BezelV = 0;
        if (!BezelPixels(i_u32Width, u32ActiveW, u32OuterW, s64LastCol, &s64BezelH) ||
            !BezelPixels(i_u32Height, u32ActiveH, u32OuterH, s64LastRow, &s64BezelV))
            return Refuse();
        TrimBezel(s64BezelH, s64Col, s64LastCol, &s64X, &s64W);
        TrimBezel(s64BezelV, s64Row, s64LastRow, &s64Y, &s64H);
    }
    // A wall too fine for the picture ends here: side 64 in 5 tiles leaves 4 tiles of 16 pixels
    // and a fifth of size 0. A bezel wider than its tile is refused the same way.
    if (s64W <= 0 || s64H <= 0 || s64X < 0 || s64Y < 0 || s64X + s64W > i_u32Width || s64Y + s64H > i_u32Height)
        return Refuse();
    // The rectangle is written only for CROP_TILE; with other results the caller must not read it.
    o_pstRect->s32X = static_cast<HI_S32>(s64X);
    o_pstRect->s32Y = static_cast<HI_S32>(s64Y);
    o_pstRect->u32Width = static_cast<HI_U32>(s64W);
    o_pstRect->u32Height = static_cast<HI_U32>(s64H);
    return CROP_TILE;
}

// Audio side. Everything below runs under the audio lock.

void CAVStreamWriter::SetPlayersDelay(SInt32 i_s32Multiplier)
{
    const std::string strDelayMs = Setting(g_szLipSyncAudioDelayMs);
    for (CAudioPlayer& objPlayer : m_aobjPlayer)
        objPlayer.SetAudioDelay(strDelayMs.c_str(), i_s32Multiplier);
}

void CAVStreamWriter::ResetAudioDelay()
{
    CMutexGuard objGuard(&m_objAudioMutex);
    CalcAudioDelayFrames();
    SetPlayersDelay(SettingIsYes(g_szLowDelayMode) ? 0 : 255);
}

void CAVStreamWriter::CalcAudioDelayFrames()
{
    // Callers such as ResetAudioDelay already hold this lock, so the mutex has to allow the same
    // thread to take it again.
    CMutexGuard objGuard(&m_objAudioMutex);
    CAO* pAO = m_apAO[0] != nullptr ? m_apAO[0] : m_apAO[1];
    if (pAO == nullptr)
        return;
    // Whole milliseconds per frame: 1024 points at 48000 Hz give 21, so a delay of 100 ms means a
    // depth of 4 frames. A frame shorter than 1 ms gives 0 and thereby no delay, which also avoids
    // the division by zero.
    UInt32 u32FrameMs = m_s32SampleRate > 0 ? 1000 * pAO->m_PtNumPerFrm / static_cast<UInt32>(m_s32SampleRate) : 0;
    UInt32 u32DelayMs = static_cast<UInt32>(atoi(Setting(g_szAudioDelayMs).c_str()));
    if (u32DelayMs > MAX_AUDIO_DELAY_MS)
        u32DelayMs = MAX_AUDIO_DELAY_MS;
    m_u32AudioDelayDepth = u32FrameMs != 0 ? u32DelayMs / u32FrameMs : 0;
}

void CAVStreamWriter::ClearAudioCache()
{
    CMutexGuard objGuard(&m_objAudioMutex);
    for (T_AudioFrm* pFrm : m_listDelayedAudio)
        T_AudioFrm::Release(pFrm);
    m_listDelayedAudio.clear();
    // The counter mirrors the list length, so both must change together here and in
    // PlayAudioFrame.
    m_u32DelayedCnt = 0;
}

void CAVStreamWriter::PlayNow(AUDIO_FRAME_S* i_pstFrame)
{
    if (m_apAO[0] != nullptr)
        m_aobjPlayer[0].PlayFrame(i_pstFrame);
    if (m_apAO[1] != nullptr)
        m_aobjPlayer[1].PlayFrame(i_pstFrame);
}

void CAVStreamWriter::PlayAudioFrame(AUDIO_FRAME_S* i_pstFrame)
{
    CMutexGuard objGuard(&m_objAudioMutex);
    if (m_u32AudioDelayDepth == 0) {
        PlayNow(i_pstFrame);
        // Frames left from a time with a larger depth are dropped, as they are older than the one
        // just played.
        ClearAudioCache();
        return;
    }
    // Only a wrapper around the caller's frame. The queue needs the clone, because
    // WriteAudioStream reuses its chunk buffers for the following audio.
    T_AudioFrm stRecord = {0, 0, i_pstFrame, static_cast<UInt32>(m_s32SampleRate), 0};
    T_AudioFrm* pCopy = T_AudioFrm::Clone(&stRecord);
    if (pCopy == nullptr)
        return;
    m_listDelayedAudio.push_back(pCopy);
    ++m_u32DelayedCnt;
    bool bPlayed = false;
    // With a depth of 3 the first three frames only queue, and the fourth makes the first one
    // play. When the depth has been lowered, say from 6 to 4, seven queued frames shrink to four:
    // the oldest plays and two are dropped, so one input frame never plays more than one.
    while (m_u32DelayedCnt > m_u32AudioDelayDepth) {
        T_AudioFrm* pOldest = m_listDelayedAudio.front();
        m_listDelayedAudio.pop_front();
        --m_u32DelayedCnt;
        if (!bPlayed) {
            PlayNow(pOldest->pstFrame);
            bPlayed = true;
        }
        T_AudioFrm::Release(pOldest);
    }
}

SInt32 CAVStreamWriter::WriteAudioStream(T_AudioFrm* i_pFrm, UInt8* i_pu8RateCheckOnly)
{
    // Read without the lock, hence the atomic. While muted, rate changes go unnoticed too, and the
    // first frame after it catches up.
    if (!m_bHasAO || m_u8AudioDisabled.load() != 0)
        return 0;
    if (i_pFrm == nullptr || i_pFrm->pstFrame == nullptr || i_pFrm->pstFrame->pVirAddr[0] == nullptr ||
        i_pFrm->pstFrame->pVirAddr[1] == nullptr)
        return 0;
    CMutexGuard objGuard(&m_objAudioMutex);
    SInt32 s32Rate = static_cast<SInt32>(i_pFrm->u32SampleRate);
    if (s32Rate != m_s32SampleRate) {
        // Refused before the outputs are touched, so they keep running at the old rate.
        if (s32Rate < MIN_SAMPLE_RATE || s32Rate > MAX_SAMPLE_RATE) {
            LOG_WARN("audio sample rate <%u> not supported, frame dropped", i_pFrm->u32SampleRate);
            return 0;
        }
        LOG_INFO("audio sample rate <%d> -> <%d>", m_s32SampleRate, s32Rate);
        m_s32SampleRate = s32Rate;
        for (CAO* pAO : m_apAO) {
            if (pAO == nullptr)
                continue;
            // The outputs are stopped before the rate changes and take up the new one at Start.
            pAO->Stop();
            pAO->m_SampleRate = s32Rate;
            pAO->Start();
        }
        // Queued audio and the partial chunk belong to the old rate. m_s32SampleRate is already
        // new, as CalcAudioDelayFrames derives the depth from it. The frame that brought the
        // change is not played.
        ClearAudioCache();
        CalcAudioDelayFrames();
        SetPlayersDelay(SettingIsYes(g_szLowDelayMode) ? 0 : 255);
        m_u32ChunkHeld = 0;
        return 0;
    }
    // Only whether the pointer is null matters; its target is not read. Such a call ends once the
    // rate has been dealt with.
    if (i_pu8RateCheckOnly != nullptr)
        return 0;
    AUDIO_FRAME_S* pstIn = i_pFrm->pstFrame;
    // A frame of exactly the chunk size needs no copying. Audio still held from earlier frames is
    // dropped, as it could not be completed in order.
    if (m_u32ChunkSize == 0 || pstIn->u32Len == m_u32ChunkSize) {
        PlayAudioFrame(pstIn);
        m_u32ChunkHeld = 0;
        return 0;
    }
    const UInt8* apu8In[2] = {static_cast<const UInt8*>(pstIn->pVirAddr[0]),
                              static_cast<const UInt8*>(pstIn->pVirAddr[1])};
    UInt32 u32Done = 0;
    while (u32Done < pstIn->u32Len) {
        // With chunks of 2048, an input of 3000 bytes plays one chunk and holds 952. The next 3000
        // bytes first fill the missing 1096, and 1904 stay held.
        UInt32 u32Take = pstIn->u32Len - u32Done;
        if (u32Take > m_u32ChunkSize - m_u32ChunkHeld)
            u32Take = m_u32ChunkSize - m_u32ChunkHeld;
        for (int i = 0; i < 2; ++i)
            memcpy(m_apu8Chunk[i] + m_u32ChunkHeld, apu8In[i] + u32Done, u32Take);
        m_u32ChunkHeld += u32Take;
        u32Done += u32Take;
        if (m_u32ChunkHeld == m_u32ChunkSize) {
            // Copies the input's other fields, so the chunk differs only in its addresses and
            // length.
            AUDIO_FRAME_S stChunk = *pstIn;
            stChunk.pVirAddr[0] = m_apu8Chunk[0];
            stChunk.pVirAddr[1] = m_apu8Chunk[1];
            stChunk.u32Len = m_u32ChunkSize;
            PlayAudioFrame(&stChunk);
            m_u32ChunkHeld = 0;
        }
    }
    return 0;
}

SInt32 CAVStreamWriter::PutMixedAudio(T_AudioFrm* i_pFrm)
{
    // Null means no rate check only, so the frame is played after the usual checks.
    return WriteAudioStream(i_pFrm, nullptr);
}

// The generic build of the two program-dependent steps.

CStreamWriterHooks CStreamWriterHooks::s_objDefault;

void CStreamWriterHooks::ResetDisplay(CAVStreamWriter& io_objWriter, const T_VideoFrm& /*i_stFrm*/)
{
    // Relies on the caller's test that the writer has an owner.
    CVDEC* pVDEC = io_objWriter.m_pOwner->DisplayVDEC();
    if (pVDEC != nullptr)
        pVDEC->Reset();
    LOG_INFO("VDEC RESET.");
}

void CStreamWriterHooks::ApplyCrop(CAVStreamWriter& io_objWriter)
{
    // Other device types leave the crop untouched, so the crop setting has no effect on them
    // through this hook.
    if (RXDeviceCropsWallTile(g_eRXDeviceType))
        io_objWriter.SetCropParam();
}

void CStreamWriterHooks::ShowNoSource(CAVStreamWriter& io_objWriter)
{
    LOG_INFO("CAVStreamWriter timeout 1920x1080 group<%d>", static_cast<int>(io_objWriter.m_u32Group));
    SetUserPic2VPSS(NOSOURCE_PIC_PATH, 1920, 1080, 1920, static_cast<SInt32>(io_objWriter.m_u32Group));
}
