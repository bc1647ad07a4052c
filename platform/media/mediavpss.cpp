/*
 * Crops and scales each picture handed to a processing group, once per enabled and bound channel,
 * and pushes the results on to that channel's destinations. Pictures arrive from a bound source
 * through ReceiveFrame or from the user through UserSendFrame, and both ways end in Process. The
 * configuration calls reach their record through OnGroup or OnChannel, which turn a bad number or
 * an uncreated group into an error code before any work runs. A group has to be created and
 * started before pictures pass, and stopped before it can be destroyed. All state sits in the
 * single instance's group table, which Reset empties.
 */
#include "mediavpss.h"

#include <cstdio>
#include <cstring>

#include "mediaplatform.h"

namespace {
// Filter strengths of a new group (the platform's defaults).
const VPSS_GRP_PARAM_S DEFAULT_PARAM = {8, 16, 32, 32, 8, 8, 8, 0, 2};
// Upper limit for every one of the nine group parameters; they are unsigned, so SetGrpParam needs
// no lower check.
const HI_U32 MAX_STRENGTH = 255;
const HI_U32 RATIO_UNITS = 1000; // ratio crops are in thousandths
// Group attributes and parameters are both nine words; the dump shows them all.
const size_t GRP_RECORD_WORDS = 9;
// Dump prints both records as raw words by this count, so a changed structure has to stop the
// build here rather than be read short or past its end.
static_assert(sizeof(VPSS_GRP_ATTR_S) == GRP_RECORD_WORDS * sizeof(HI_U32) &&
                  sizeof(VPSS_GRP_PARAM_S) == GRP_RECORD_WORDS * sizeof(HI_U32),
              "group records are nine words");

// Leaves a group record with known contents: no attributes, default filter strengths, and a zeroed
// crop, which counts as disabled. CreateGrp overwrites the attributes afterwards with the
// caller's.
void ResetGroup(VPSS_GRP_ATTR_S& o_stAttr, VPSS_GRP_PARAM_S& o_stParam, VPSS_CROP_INFO_S& o_stCrop)
{
    memset(&o_stAttr, 0, sizeof(o_stAttr));
    o_stParam = DEFAULT_PARAM;
    memset(&o_stCrop, 0, sizeof(o_stCrop));
}

// The crop in pixels of a picture of i_u32W × i_u32H.
RECT_S CropPixels(const VPSS_CROP_INFO_S& i_stCrop, HI_U32 i_u32W, HI_U32 i_u32H)
{
    // An all-zero rectangle stands for no crop; Process then takes the picture's own width and
    // height.
    RECT_S stRect = {0, 0, 0, 0};
    if (!i_stCrop.bEnable)
        return stRect;
    // Absolute rectangles are already in pixels and do not depend on the picture's size.
    if (i_stCrop.enCropCoordinate == VPSS_CROP_ABS_COOR)
        return i_stCrop.stCropRect;
    // Multiplied before dividing, in 64 bits, so that neither precision nor high bits are lost;
    // the result is rounded down. With a width of 1920, an x of 250 gives 480 and an x of 333
    // gives 639. SetCropCfg refuses negative positions, which this unsigned cast would turn into
    // huge ones.
    stRect.s32X = static_cast<HI_S32>(static_cast<HI_U64>(i_stCrop.stCropRect.s32X) * i_u32W / RATIO_UNITS);
    stRect.s32Y = static_cast<HI_S32>(static_cast<HI_U64>(i_stCrop.stCropRect.s32Y) * i_u32H / RATIO_UNITS);
    stRect.u32Width = static_cast<HI_U32>(static_cast<HI_U64>(i_stCrop.stCropRect.u32Width) * i_u32W / RATIO_UNITS);
    stRect.u32Height = static_cast<HI_U32>(static_cast<HI_U64>(i_stCrop.stCropRect.u32Height) * i_u32H / RATIO_UNITS);
    return stRect;
}
} // namespace

CMediaVpss& CMediaVpss::Instance()
{
    // Never destroyed: capture threads may still push while the process exits.
    static CMediaVpss* s_pVpss = new CMediaVpss();
    return *s_pVpss;
}

// The table is reset before the unit registers itself, so a picture or a dump that comes right
// after registration finds initialised groups. The registered callbacks keep this pointer, which
// stays valid because the instance is never deleted.
CMediaVpss::CMediaVpss()
{
    Reset();
    CMediaBind::Instance().RegisterSink(HI_ID_VPSS, this);
    CMediaPlatform::Instance().RegisterUnit(
        "processing groups", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
}

// Returns the group only if its number is in range and it was created. The range test comes first
// because the number indexes the table. The error code is written only on failure, so callers
// preset it to success.
CMediaVpss::T_Grp* CMediaVpss::Created(VPSS_GRP i_s32Grp, HI_S32* o_ps32Ret)
{
    if (i_s32Grp < 0 || i_s32Grp >= VPSS_MAX_GRP_NUM) {
        *o_ps32Ret = HI_ERR_VPSS_INVALID_DEVID;
        return nullptr;
    }
    if (!m_astGrp[i_s32Grp].bCreated) {
        *o_ps32Ret = HI_ERR_VPSS_UNEXIST;
        return nullptr;
    }
    return &m_astGrp[i_s32Grp];
}

// Group errors win over channel errors: a bad channel number on an uncreated group reports the
// missing group.
CMediaVpss::T_Chn* CMediaVpss::Channel(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, HI_S32* o_ps32Ret)
{
    T_Grp* pGrp = Created(i_s32Grp, o_ps32Ret);
    if (pGrp == nullptr)
        return nullptr;
    if (i_s32Chn < 0 || i_s32Chn >= VPSS_MAX_CHN_NUM) {
        *o_ps32Ret = HI_ERR_VPSS_INVALID_CHNID;
        return nullptr;
    }
    return &pGrp->astChn[i_s32Chn];
}

// The work gets a reference to the live record, so what it changes takes effect for the next
// picture without any further step.
template <typename T_Fn> HI_S32 CMediaVpss::OnGroup(VPSS_GRP i_s32Grp, T_Fn i_fnWork)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Grp* pGrp = Created(i_s32Grp, &s32Ret);
    return pGrp != nullptr ? i_fnWork(*pGrp) : s32Ret;
}

template <typename T_Fn> HI_S32 CMediaVpss::OnChannel(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, T_Fn i_fnWork)
{
    HI_S32 s32Ret = HI_SUCCESS;
    T_Chn* pChn = Channel(i_s32Grp, i_s32Chn, &s32Ret);
    return pChn != nullptr ? i_fnWork(*pChn) : s32Ret;
}

// Every check comes before the first write, so a refused call leaves the record as it was.
// Creating an existing group fails instead of reconfiguring it; the maximum size is therefore
// fixed until the group is destroyed.
HI_S32 CMediaVpss::CreateGrp(VPSS_GRP i_s32Grp, const VPSS_GRP_ATTR_S* i_pstAttr)
{
    if (i_s32Grp < 0 || i_s32Grp >= VPSS_MAX_GRP_NUM)
        return HI_ERR_VPSS_INVALID_DEVID;
    if (i_pstAttr == nullptr)
        return HI_ERR_VPSS_NULL_PTR;
    T_Grp& stGrp = m_astGrp[i_s32Grp];
    if (stGrp.bCreated)
        return HI_ERR_VPSS_EXIST;
    if (i_pstAttr->u32MaxW == 0 || i_pstAttr->u32MaxH == 0 || i_pstAttr->u32MaxW > CVideoPicture::MAX_SIDE ||
        i_pstAttr->u32MaxH > CVideoPicture::MAX_SIDE || i_pstAttr->enPixFmt != PIXEL_FORMAT_YUV_SEMIPLANAR_420 ||
        i_pstAttr->enDieMode >= VPSS_DIE_MODE_BUTT)
        return HI_ERR_VPSS_ILLEGAL_PARAM;
    // Starts from a fresh record so that nothing of an earlier group with this number survives,
    // neither counters nor kept user frames nor enabled channels.
    stGrp = T_Grp();
    ResetGroup(stGrp.stAttr, stGrp.stParam, stGrp.stCrop);
    stGrp.stAttr = *i_pstAttr;
    for (T_Chn& stChn : stGrp.astChn) {
        memset(&stChn.stMode, 0, sizeof(stChn.stMode));
        // Preset to the one pixel format SetChnMode accepts, so a mode read by GetChnMode can be
        // changed and written back without being refused for its format.
        stChn.stMode.enPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
        memset(&stChn.stAttr, 0, sizeof(stChn.stAttr));
    }
    stGrp.bCreated = true;
    return HI_SUCCESS;
}

HI_S32 CMediaVpss::DestroyGrp(VPSS_GRP i_s32Grp)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        // A running group has to be stopped first; destroying it then also drops its channel
        // settings and kept user frames.
        if (stGrp.bStarted)
            return HI_ERR_VPSS_NOT_PERM;
        *&stGrp = T_Grp();
        return HI_SUCCESS;
    });
}

// Starting a started group succeeds again, while StopGrp refuses a group that is not running.
HI_S32 CMediaVpss::StartGrp(VPSS_GRP i_s32Grp)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        stGrp.bStarted = true;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::StopGrp(VPSS_GRP i_s32Grp)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        if (!stGrp.bStarted)
            return HI_ERR_VPSS_NOT_PERM;
        stGrp.bStarted = false;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::GetGrpParam(VPSS_GRP i_s32Grp, VPSS_GRP_PARAM_S* o_pstParam)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        if (o_pstParam == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        *o_pstParam = stGrp.stParam;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::SetGrpParam(VPSS_GRP i_s32Grp, const VPSS_GRP_PARAM_S* i_pstParam)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        if (i_pstParam == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        // Walks the record as an array of words beginning at u32Contrast, so that field has to
        // stay first and all others have to be HI_U32. One value above 255 refuses the whole set,
        // and the old parameters stay in force.
        const HI_U32* pu32Values = &i_pstParam->u32Contrast;
        for (size_t i = 0; i < sizeof(VPSS_GRP_PARAM_S) / sizeof(HI_U32); ++i) {
            if (pu32Values[i] > MAX_STRENGTH)
                return HI_ERR_VPSS_ILLEGAL_PARAM;
        }
        stGrp.stParam = *i_pstParam;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::GetChnMode(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, VPSS_CHN_MODE_S* o_pstMode)
{
    return OnChannel(i_s32Grp, i_s32Chn, [&](T_Chn& stChn) {
        if (o_pstMode == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        *o_pstMode = stChn.stMode;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::SetChnMode(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, const VPSS_CHN_MODE_S* i_pstMode)
{
    return OnChannel(i_s32Grp, i_s32Chn, [&](T_Chn& stChn) {
        if (i_pstMode == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        // Width and height are checked only for the user mode, because Process reads them in that
        // mode alone; in other modes any values are stored as given.
        if (i_pstMode->enChnMode >= VPSS_CHN_MODE_BUTT || i_pstMode->enPixelFormat != PIXEL_FORMAT_YUV_SEMIPLANAR_420 ||
            (i_pstMode->enChnMode == VPSS_CHN_MODE_USER &&
             (i_pstMode->u32Width == 0 || i_pstMode->u32Height == 0 || i_pstMode->u32Width > CVideoPicture::MAX_SIDE ||
              i_pstMode->u32Height > CVideoPicture::MAX_SIDE)))
            return HI_ERR_VPSS_ILLEGAL_PARAM;
        stChn.stMode = *i_pstMode;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::GetCropCfg(VPSS_GRP i_s32Grp, VPSS_CROP_INFO_S* o_pstCrop)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        if (o_pstCrop == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        *o_pstCrop = stGrp.stCrop;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::SetCropCfg(VPSS_GRP i_s32Grp, const VPSS_CROP_INFO_S* i_pstCrop)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        if (i_pstCrop == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        const RECT_S& stRect = i_pstCrop->stCropRect;
        // The rectangle is checked only when the crop is enabled. A disabled one is stored as it
        // is, which does no harm since CropPixels ignores it, and switching it on means coming
        // through this check again.
        if (i_pstCrop->bEnable && (i_pstCrop->enCropCoordinate >= VPSS_CROP_COOR_BUTT || stRect.s32X < 0 ||
                                   stRect.s32Y < 0 || stRect.u32Width < 2 || stRect.u32Height < 2 ||
                                   (i_pstCrop->enCropCoordinate == VPSS_CROP_RATIO_COOR &&
                                    (static_cast<HI_U32>(stRect.s32X) + stRect.u32Width > RATIO_UNITS ||
                                     static_cast<HI_U32>(stRect.s32Y) + stRect.u32Height > RATIO_UNITS))))
            return HI_ERR_VPSS_ILLEGAL_PARAM;
        stGrp.stCrop = *i_pstCrop;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::SetChnAttr(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn, const VPSS_CHN_ATTR_S* i_pstAttr)
{
    return OnChannel(i_s32Grp, i_s32Chn, [&](T_Chn& stChn) {
        if (i_pstAttr == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        stChn.stAttr = *i_pstAttr;
        return HI_SUCCESS;
    });
}

// Independent of the group's start: a channel may be enabled before or after it. The channel's
// mode is kept when it is disabled and enabled again.
HI_S32 CMediaVpss::EnableChn(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn)
{
    return OnChannel(i_s32Grp, i_s32Chn, [&](T_Chn& stChn) {
        stChn.bEnabled = true;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::DisableChn(VPSS_GRP i_s32Grp, VPSS_CHN i_s32Chn)
{
    return OnChannel(i_s32Grp, i_s32Chn, [&](T_Chn& stChn) {
        if (!stChn.bEnabled)
            return HI_ERR_VPSS_NOT_PERM;
        stChn.bEnabled = false;
        return HI_SUCCESS;
    });
}

HI_S32 CMediaVpss::UserSendFrame(VPSS_GRP i_s32Grp, const VIDEO_FRAME_INFO_S* i_pstFrame)
{
    return OnGroup(i_s32Grp, [&](T_Grp& stGrp) {
        if (i_pstFrame == nullptr)
            return HI_ERR_VPSS_NULL_PTR;
        CVideoPictureRef pPicture;
        HI_S32 s32Ret = CVideoPicture::FromFrame(i_pstFrame->stVFrame, HI_ID_VPSS, &pPicture);
        if (s32Ret != HI_SUCCESS)
            return s32Ret;
        // Kept before processing, so inspection also sees a frame that Process drops, for instance
        // because the group is stopped. The call still returns success then; only the dropped
        // counter tells. Once USER_FRAMES_KEPT is exceeded, the oldest frame leaves.
        stGrp.dqUserFrames.push_back(pPicture);
        if (stGrp.dqUserFrames.size() > USER_FRAMES_KEPT)
            stGrp.dqUserFrames.pop_front();
        Process(i_s32Grp, pPicture);
        return HI_SUCCESS;
    });
}

// A bound source gets no error back, so a picture for a bad or uncreated group is ignored without
// being counted.
void CMediaVpss::ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture)
{
    if (i_stDest.s32DevId >= 0 && i_stDest.s32DevId < VPSS_MAX_GRP_NUM && m_astGrp[i_stDest.s32DevId].bCreated)
        Process(i_stDest.s32DevId, i_pPicture);
}

// Expects a valid group number and a non-null picture; both callers have checked the number.
void CMediaVpss::Process(VPSS_GRP i_s32Grp, const CVideoPictureRef& i_pPicture)
{
    T_Grp& stGrp = m_astGrp[i_s32Grp];
    // A picture of exactly the maximum size still passes. Each picture counts either as dropped or
    // as in, never as both.
    if (!stGrp.bStarted || i_pPicture->Width() > stGrp.stAttr.u32MaxW || i_pPicture->Height() > stGrp.stAttr.u32MaxH) {
        ++stGrp.u32Dropped;
        return;
    }
    ++stGrp.u32FramesIn;
    // Worked out once per picture, since the crop belongs to the group and all its channels share
    // it.
    RECT_S stCrop = CropPixels(stGrp.stCrop, i_pPicture->Width(), i_pPicture->Height());
    CMediaBind& objBind = CMediaBind::Instance();
    for (VPSS_CHN s32Chn = 0; s32Chn < VPSS_MAX_CHN_NUM; ++s32Chn) {
        const T_Chn& stChn = stGrp.astChn[s32Chn];
        MPP_CHN_S stSrc = {HI_ID_VPSS, i_s32Grp, s32Chn};
        // Skipped before scaling, so an enabled channel that nothing is bound to costs no picture
        // work.
        if (!stChn.bEnabled || !objBind.HasDestinations(stSrc))
            continue;
        SIZE_S stSize = {0, 0};
        // The output size is the channel's fixed one in user mode, else what the destinations ask
        // for, else that of the crop. A 1920x1080 picture with a ratio crop of 250,0 500x1000 is
        // cut to 480,0 960x1080: a user channel set to 704x576 pushes 704x576, an automatic one
        // without a wanted size pushes 960x1080.
        if (stChn.stMode.enChnMode == VPSS_CHN_MODE_USER) {
            stSize.u32Width = stChn.stMode.u32Width;
            stSize.u32Height = stChn.stMode.u32Height;
        } else if (!objBind.WantedSize(stSrc, &stSize)) {
            // Nobody asks for a size: the cropped picture as it is.
            stSize.u32Width = stCrop.u32Width != 0 ? stCrop.u32Width : i_pPicture->Width();
            stSize.u32Height = stCrop.u32Height != 0 ? stCrop.u32Height : i_pPicture->Height();
        }
        objBind.Push(stSrc, CVideoPicture::CropScale(i_pPicture, stCrop, stSize.u32Width, stSize.u32Height));
    }
}

std::deque<CVideoPictureRef> CMediaVpss::UserFrames(VPSS_GRP i_s32Grp)
{
    // The mutex is recursive, so a thread already holding the platform lock may call this. The
    // list is returned as a copy and stays usable after the lock is released.
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    if (i_s32Grp < 0 || i_s32Grp >= VPSS_MAX_GRP_NUM)
        return std::deque<CVideoPictureRef>();
    return m_astGrp[i_s32Grp].dqUserFrames;
}

// Counts the pictures that passed the checks in Process, whether or not a channel sent them on; a
// number out of range gives 0.
HI_U32 CMediaVpss::FramesIn(VPSS_GRP i_s32Grp)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    return (i_s32Grp >= 0 && i_s32Grp < VPSS_MAX_GRP_NUM) ? m_astGrp[i_s32Grp].u32FramesIn : 0;
}

void CMediaVpss::Dump(std::string& io_strOut) const
{
    char szLine[240];
    for (VPSS_GRP s32Grp = 0; s32Grp < VPSS_MAX_GRP_NUM; ++s32Grp) {
        const T_Grp& stGrp = m_astGrp[s32Grp];
        if (!stGrp.bCreated)
            continue;
        const RECT_S& stRect = stGrp.stCrop.stCropRect;
        snprintf(szLine, sizeof(szLine),
                 "  group %d: %s, max %ux%u, crop %s %d,%d %ux%u, %u pictures in, %u dropped, %zu user frames kept\n",
                 s32Grp, stGrp.bStarted ? "started" : "stopped", stGrp.stAttr.u32MaxW, stGrp.stAttr.u32MaxH,
                 stGrp.stCrop.bEnable ? "on" : "off", stRect.s32X, stRect.s32Y, stRect.u32Width, stRect.u32Height,
                 stGrp.u32FramesIn, stGrp.u32Dropped, stGrp.dqUserFrames.size());
        io_strOut += szLine;
        io_strOut += "    attr " + CMediaPlatform::WordsText(&stGrp.stAttr, GRP_RECORD_WORDS) + "\n";
        io_strOut += "    param " + CMediaPlatform::WordsText(&stGrp.stParam, GRP_RECORD_WORDS) + "\n";
        if (!stGrp.dqUserFrames.empty()) {
            // The newest user picture, told by its size and the colour at its centre.
            const CVideoPicture& objPic = *stGrp.dqUserFrames.back();
            // For a 352x288 picture this samples the point 176,144.
            HI_U32 u32X = objPic.Width() / 2, u32Y = objPic.Height() / 2;
            HI_U8 u8U = 0, u8V = 0;
            objPic.ChromaAt(u32X, u32Y, &u8U, &u8V);
            snprintf(szLine, sizeof(szLine), "    user picture %ux%u, centre Y %u U %u V %u\n", objPic.Width(),
                     objPic.Height(), objPic.LumaAt(u32X, u32Y), u8U, u8V);
            io_strOut += szLine;
        }
        for (VPSS_CHN s32Chn = 0; s32Chn < VPSS_MAX_CHN_NUM; ++s32Chn) {
            const T_Chn& stChn = stGrp.astChn[s32Chn];
            if (!stChn.bEnabled)
                continue;
            // The size shown is the one stored in the mode; for an automatic channel it is not the
            // size pushed, which Process chooses anew for each picture.
            snprintf(szLine, sizeof(szLine), "    channel %d: enabled, %s %ux%u\n", s32Chn,
                     stChn.stMode.enChnMode == VPSS_CHN_MODE_USER ? "fixed" : "auto", stChn.stMode.u32Width,
                     stChn.stMode.u32Height);
            io_strOut += szLine;
        }
    }
}

// Leaves every group uncreated, even started ones, so each has to be created again before use. The
// registrations made in the constructor stay, and pictures still arriving from a bound source are
// ignored by ReceiveFrame.
void CMediaVpss::Reset()
{
    for (T_Grp& stGrp : m_astGrp) {
        stGrp = T_Grp();
        ResetGroup(stGrp.stAttr, stGrp.stParam, stGrp.stCrop);
    }
}
