/*
 * Holds the links between picture sources and destinations and carries pictures along them. Bind
 * and UnBind edit two structures as one: a map from destination key to source, which enforces the
 * single source, and a list of links in binding order. Push, run by a producer, takes that
 * source's links from the list and calls the sink registered for each destination's module. Links
 * and counts are read and changed under the platform's recursive mutex, which lets these methods
 * nest.
 */
#include "mediabind.h"

#include <algorithm>

#include "hi_media_errno.h"
#include "mediaplatform.h"

namespace {
// Units that carry pictures: decoder, encoder group and channel,
// processing group, output, input.
bool IsVideoModule(MOD_ID_E i_eMod)
{
    return i_eMod == HI_ID_VDEC || i_eMod == HI_ID_GROUP || i_eMod == HI_ID_VENC || i_eMod == HI_ID_VPSS ||
           i_eMod == HI_ID_VOU || i_eMod == HI_ID_VIU;
}

bool Valid(const MPP_CHN_S& i_stChn)
{
    return IsVideoModule(i_stChn.enModId) && i_stChn.s32DevId >= 0 && i_stChn.s32ChnId >= 0;
}

// Processing groups and encoder groups take their input as a whole group:
// binds to an encoder group name the encoder's channel, unbinds name
// channel 0, and both must address the same link.
bool IsGroupInput(MOD_ID_E i_eMod)
{
    return i_eMod == HI_ID_GROUP || i_eMod == HI_ID_VPSS;
}
} // namespace

CMediaBind& CMediaBind::Instance()
{
    // Never destroyed: capture threads may still push while the process
    // exits.
    static CMediaBind* s_pBind = new CMediaBind();
    return *s_pBind;
}

CMediaBind::CMediaBind()
{
    CMediaPlatform::Instance().RegisterUnit(
        "bindings", [this](std::string& io_strOut) { Dump(io_strOut); }, [this] { Reset(); });
}

CMediaBind::T_Key CMediaBind::Key(const MPP_CHN_S& i_stChn)
{
    return T_Key(static_cast<int>(i_stChn.enModId), i_stChn.s32DevId, i_stChn.s32ChnId);
}

// Example: {HI_ID_VPSS, 0, 3} and {HI_ID_VPSS, 0, 0} give the same key, while {HI_ID_VOU, 0, 3}
// keeps its channel 3.
CMediaBind::T_Key CMediaBind::DestKey(const MPP_CHN_S& i_stChn)
{
    return T_Key(static_cast<int>(i_stChn.enModId), i_stChn.s32DevId,
                 IsGroupInput(i_stChn.enModId) ? 0 : i_stChn.s32ChnId);
}

// Inverse of Key(). From a DestKey() result it gives channel 0 for a group input, as the real
// channel is gone by then.
MPP_CHN_S CMediaBind::Chn(const T_Key& i_objKey)
{
    MPP_CHN_S stChn = {static_cast<MOD_ID_E>(std::get<0>(i_objKey)), std::get<1>(i_objKey), std::get<2>(i_objKey)};
    return stChn;
}

void CMediaBind::RegisterSink(MOD_ID_E i_eMod, IMediaFrameSink* i_pSink)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    // The pointer is only borrowed, so a sink must outlive its entry or remove it with null. A
    // second sink for a module replaces the first.
    if (i_pSink != nullptr)
        m_mapSinks[i_eMod] = i_pSink;
    else
        m_mapSinks.erase(i_eMod);
}

HI_S32 CMediaBind::Bind(const MPP_CHN_S* i_pstSrc, const MPP_CHN_S* i_pstDest)
{
    if (i_pstSrc == nullptr || i_pstDest == nullptr)
        return HI_ERR_SYS_NULL_PTR;
    if (!Valid(*i_pstSrc) || !Valid(*i_pstDest))
        return HI_ERR_SYS_ILLEGAL_PARAM;
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    T_Key objDest = DestKey(*i_pstDest);
    // Only the destination is looked up, so binding the same pair twice is refused too.
    if (m_mapSourceOf.count(objDest) != 0)
        return HI_ERR_SYS_NOT_PERM;
    m_mapSourceOf[objDest] = Key(*i_pstSrc);
    // The list keeps the destination's channel as given, since the sink is to see it; only the
    // map's key is normalised.
    m_vecLinks.emplace_back(Key(*i_pstSrc), Key(*i_pstDest));
    return HI_SUCCESS;
}

HI_S32 CMediaBind::UnBind(const MPP_CHN_S* i_pstSrc, const MPP_CHN_S* i_pstDest)
{
    if (i_pstSrc == nullptr || i_pstDest == nullptr)
        return HI_ERR_SYS_NULL_PTR;
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    T_Key objSrc = Key(*i_pstSrc);
    T_Key objDest = DestKey(*i_pstDest);
    // A stored destination still has its own channel, so it is normalised before comparing. A link
    // made to group channel 2 is thus found by an unbind naming channel 0.
    auto it = std::find_if(m_vecLinks.begin(), m_vecLinks.end(), [&](const std::pair<T_Key, T_Key>& i_objLink) {
        return i_objLink.first == objSrc && DestKey(Chn(i_objLink.second)) == objDest;
    });
    if (it == m_vecLinks.end())
        return HI_ERR_SYS_NOT_PERM;
    m_vecLinks.erase(it);
    m_mapSourceOf.erase(objDest);
    return HI_SUCCESS;
}

bool CMediaBind::SourceOf(const MPP_CHN_S& i_stDest, MPP_CHN_S* o_pstSrc) const
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    auto it = m_mapSourceOf.find(DestKey(i_stDest));
    if (it == m_mapSourceOf.end())
        return false;
    if (o_pstSrc != nullptr)
        *o_pstSrc = Chn(it->second);
    return true;
}

std::vector<MPP_CHN_S> CMediaBind::DestinationsOf(const MPP_CHN_S& i_stSrc) const
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    std::vector<MPP_CHN_S> vecOut;
    T_Key objSrc = Key(i_stSrc);
    for (const auto& objLink : m_vecLinks) {
        if (objLink.first == objSrc)
            vecOut.push_back(Chn(objLink.second));
    }
    return vecOut;
}

bool CMediaBind::HasDestinations(const MPP_CHN_S& i_stSrc) const
{
    return !DestinationsOf(i_stSrc).empty();
}

bool CMediaBind::WantedSize(const MPP_CHN_S& i_stSrc, SIZE_S* o_pstSize) const
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    for (const MPP_CHN_S& stDest : DestinationsOf(i_stSrc)) {
        auto it = m_mapSinks.find(stDest.enModId);
        if (it != m_mapSinks.end() && it->second->WantedSize(stDest, o_pstSize))
            return true;
    }
    return false;
}

void CMediaBind::Push(const MPP_CHN_S& i_stSrc, const CVideoPictureRef& i_pPicture)
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    // Counted before the lookup, so pictures of a source without destinations count as well.
    ++m_mapPushed[Key(i_stSrc)];
    // The loop runs over a copy of the links. A sink that binds or unbinds inside ReceiveFrame
    // cannot invalidate it; the change takes effect with the next push.
    for (const MPP_CHN_S& stDest : DestinationsOf(i_stSrc)) {
        auto it = m_mapSinks.find(stDest.enModId);
        if (it != m_mapSinks.end())
            it->second->ReceiveFrame(stDest, i_pPicture);
    }
}

HI_U64 CMediaBind::PushedFrom(const MPP_CHN_S& i_stSrc) const
{
    std::lock_guard<std::recursive_mutex> objGuard(CMediaPlatform::Instance().Mutex());
    // find() instead of operator[], so that asking about an unknown source adds no entry.
    auto it = m_mapPushed.find(Key(i_stSrc));
    return it == m_mapPushed.end() ? 0 : it->second;
}

void CMediaBind::Dump(std::string& io_strOut) const
{
    if (m_vecLinks.empty())
        io_strOut += "  (none)\n";
    for (const auto& objLink : m_vecLinks) {
        // The count belongs to the source: with two destinations, both lines show the same number.
        auto it = m_mapPushed.find(objLink.first);
        io_strOut += "  " + CMediaPlatform::UnitText(Chn(objLink.first)) + " -> " +
                     CMediaPlatform::UnitText(Chn(objLink.second)) + ", " +
                     std::to_string(it == m_mapPushed.end() ? 0 : it->second) + " pictures from the source\n";
    }
}

void CMediaBind::Reset()
{
    // The sinks stay registered, since units register them once and would not do so again after a
    // reset.
    m_mapSourceOf.clear();
    m_vecLinks.clear();
    m_mapPushed.clear();
}
