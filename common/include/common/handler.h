// Base of the playback handler chain: each handler takes a chunk of data
// with its description record, does its own work and hands what it
// produced to the handlers linked after it. The links are not owned.
#ifndef COMMON_HANDLER_H
#define COMMON_HANDLER_H

#include <list>

#include "baselib/ostypes.h"

struct stDataDescInfo;

class CHandler
{
public:
    CHandler();
    CHandler(CHandler* i_pNext, SInt32 i_s32Tag, SInt32 i_s32Param);
    virtual ~CHandler();
    CHandler(const CHandler&) = delete;
    CHandler& operator=(const CHandler&) = delete;

    virtual SInt32 process(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo) = 0;

    // The first call fills the first slot, later ones append to the list;
    // both return 1.
    SInt32 AddNextHandler(CHandler* i_pNext);
    SInt32 AddTag(SInt32 i_s32Tag);
    SInt32 SetParam(SInt32 i_s32Param);

protected:
    // Calls process on the first next handler, then on the list in the
    // order the handlers were added; their results are not used.
    void ForwardToNext(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo);

    CHandler* m_pNextHandler;
    SInt32 m_s32Tag;
    SInt32 m_s32Param;
    std::list<CHandler*> m_lstNextHandlers;
    std::list<SInt32> m_lstTags;
};

#endif
