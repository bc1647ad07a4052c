/*
 * Links processing steps into a chain that can branch. The first successor fills the single
 * pointer and later ones go to a list; ForwardToNext calls them in that order. They get the same
 * data and record pointers, so a change one makes in them is visible to the next.
 */
#include "common/handler.h"

CHandler::CHandler() : CHandler(nullptr, 0, 0) {}

CHandler::CHandler(CHandler* i_pNext, SInt32 i_s32Tag, SInt32 i_s32Param)
    : m_pNextHandler(i_pNext), m_s32Tag(i_s32Tag), m_s32Param(i_s32Param)
{
}

// The list nodes go with the lists; the handlers they name belong to whoever
// built the chain.
CHandler::~CHandler() = default;

SInt32 CHandler::AddNextHandler(CHandler* i_pNext)
{
    if (m_pNextHandler == nullptr)
        m_pNextHandler = i_pNext;
    else
        m_lstNextHandlers.push_back(i_pNext);
    return 1;
}

SInt32 CHandler::AddTag(SInt32 i_s32Tag)
{
    // Tag 0 counts as unset, so the first tag added to such a handler lands here and not in the
    // list.
    if (m_s32Tag == 0)
        m_s32Tag = i_s32Tag;
    else
        m_lstTags.push_back(i_s32Tag);
    return 1;
}

SInt32 CHandler::SetParam(SInt32 i_s32Param)
{
    m_s32Param = i_s32Param;
    return 1;
}

void CHandler::ForwardToNext(UInt8* i_pu8Data, UInt32 i_u32Len, stDataDescInfo* io_pInfo)
{
    if (m_pNextHandler != nullptr)
        m_pNextHandler->process(i_pu8Data, i_u32Len, io_pInfo);
    for (CHandler* pNext : m_lstNextHandlers) {
        if (pNext != nullptr)
            pNext->process(i_pu8Data, i_u32Len, io_pInfo);
    }
}
