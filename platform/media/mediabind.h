// Bindings between media units and the passing of pictures along them.
//
// A binding joins a source {module, device, channel} to a destination; a
// destination has at most one source, a source any number of destinations.
// Processing groups and encoder groups are destinations as a whole (their
// channel number does not tell links apart); the sink still gets the
// channel the link was made with.
// A unit that produces a picture (an input channel, a processing group's
// channel, later a decoder channel) calls Push() with its own source key;
// the binder hands the picture to the sink registered for each
// destination's module (processing groups, outputs, later encoders), which
// interprets the destination's device and channel. Everything runs in the
// producer's thread under CMediaPlatform's lock.
//
// The system binding call (HI_MPI_SYS_Bind / HI_MPI_SYS_UnBind) is a thin
// entry point over Bind() / UnBind(); stand-in tests may bind directly:
//
//   MPP_CHN_S stSrc = {HI_ID_VIU, 0, 0}, stDest = {HI_ID_VPSS, 0, 0};
//   CMediaBind::Instance().Bind(stSrc, stDest);
//
// A new kind of receiver implements IMediaFrameSink and registers it for
// its module once (usually in its unit's constructor):
//
//   CMediaBind::Instance().RegisterSink(HI_ID_GROUP, this);
#ifndef PLATFORM_MEDIA_MEDIABIND_H
#define PLATFORM_MEDIA_MEDIABIND_H

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "hi_common_types.h"
#include "videopicture.h"

class IMediaFrameSink
{
public:
    virtual ~IMediaFrameSink() {}
    // A picture for the unit's input i_stDest. Called under the platform
    // lock; the sink keeps the reference as long as it likes.
    virtual void ReceiveFrame(const MPP_CHN_S& i_stDest, const CVideoPictureRef& i_pPicture) = 0;
    // The picture size that input wants (an output window, an encoder's
    // picture); false when it takes any size.
    virtual bool WantedSize(const MPP_CHN_S& i_stDest, SIZE_S* o_pstSize)
    {
        (void)i_stDest;
        (void)o_pstSize;
        return false;
    }
};

class CMediaBind
{
public:
    static CMediaBind& Instance();

    // Sink of all destinations of one module; null removes it.
    void RegisterSink(MOD_ID_E i_eMod, IMediaFrameSink* i_pSink);

    // 0, or HI_ERR_SYS_NULL_PTR, HI_ERR_SYS_ILLEGAL_PARAM (a module that
    // cannot be a source or destination, a negative number), or
    // HI_ERR_SYS_NOT_PERM (the destination already has a source).
    HI_S32 Bind(const MPP_CHN_S* i_pstSrc, const MPP_CHN_S* i_pstDest);
    // HI_ERR_SYS_NOT_PERM when the pair is not bound.
    HI_S32 UnBind(const MPP_CHN_S* i_pstSrc, const MPP_CHN_S* i_pstDest);
    // The source bound to a destination.
    bool SourceOf(const MPP_CHN_S& i_stDest, MPP_CHN_S* o_pstSrc) const;
    std::vector<MPP_CHN_S> DestinationsOf(const MPP_CHN_S& i_stSrc) const;
    bool HasDestinations(const MPP_CHN_S& i_stSrc) const;
    // The size the first destination of i_stSrc that wants one asks for.
    bool WantedSize(const MPP_CHN_S& i_stSrc, SIZE_S* o_pstSize) const;

    // Hands a picture to every destination of i_stSrc (in binding order).
    // Destinations whose module has no sink drop it.
    void Push(const MPP_CHN_S& i_stSrc, const CVideoPictureRef& i_pPicture);
    // Pictures pushed from a source since the last reset, for inspection.
    HI_U64 PushedFrom(const MPP_CHN_S& i_stSrc) const;

    void Dump(std::string& io_strOut) const;
    void Reset();

private:
    CMediaBind();
    typedef std::tuple<int, HI_S32, HI_S32> T_Key;
    static T_Key Key(const MPP_CHN_S& i_stChn);
    // Key of a destination: channel 0 for the group inputs.
    static T_Key DestKey(const MPP_CHN_S& i_stChn);
    static MPP_CHN_S Chn(const T_Key& i_objKey);
    std::map<T_Key, T_Key> m_mapSourceOf;            // destination key -> source
    std::vector<std::pair<T_Key, T_Key>> m_vecLinks; // (source, destination) in binding order
    std::map<T_Key, HI_U64> m_mapPushed;
    std::map<int, IMediaFrameSink*> m_mapSinks;
};

#endif
