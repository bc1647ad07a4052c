/*
 * Forwards the public muxer calls to a CTSMuxImpl that the constructor creates and the destructor
 * deletes. A failed allocation leaves the pointer null, and the calls that need it then return an
 * error code. PES packers are created and destroyed here as well, so that the implementation knows
 * their buffer pools and InputPes can hold a packer's PES rather than copy it.
 */
#include "tslib/tsmuxer.h"

#include <new>

#include "tsbufpool.h"
#include "tsmuxerimpl.h"

CTSMuxer::CTSMuxer() : m_pTSMuxImpl(new (std::nothrow) CTSMuxImpl()) {}

CTSMuxer::~CTSMuxer()
{
    delete m_pTSMuxImpl;
    m_pTSMuxImpl = nullptr;
}

const char* CTSMuxer::GetErrorInfo(UInt32 i_u32Code)
{
    return TSMuxErrorText(i_u32Code);
}

UInt32 CTSMuxer::SetSystemDescriptor(const T_TSDescriptor* i_pDesc, UInt32 i_u32DescNum)
{
    if (m_pTSMuxImpl == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSMuxImpl is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    return m_pTSMuxImpl->SetSystemDescriptor(i_pDesc, i_u32DescNum);
}

UInt32 CTSMuxer::AddStream(UInt16 i_u16PID, UInt8 i_u8StreamType, UInt8 i_u8StreamId, const T_TSDescriptor* i_pDesc,
                           UInt16 i_u16DescNum)
{
    if (m_pTSMuxImpl == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSMuxImpl is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    return m_pTSMuxImpl->AddStream(i_u16PID, i_u8StreamType, i_u8StreamId, i_pDesc, i_u16DescNum);
}

CPESPacker* CTSMuxer::CreatePesPacker()
{
    CPESPacker* pPacker = new (std::nothrow) CPESPacker();
    // Registration makes the implementation take its own reference to the pool; PES from a pool it
    // does not know are copied on input. A null return means the packer could not be allocated.
    if (pPacker != nullptr && pPacker->m_pPool != nullptr && m_pTSMuxImpl != nullptr)
        m_pTSMuxImpl->KnowPesPool(pPacker->m_pPool);
    return pPacker;
}

void CTSMuxer::DestroyPesPacker(CPESPacker* i_pPacker)
{
    // The pool pointer is read from the packer, so the pool has to be forgotten before the packer
    // is deleted. Chunks still queued keep the buffer references they took on input.
    if (i_pPacker != nullptr && i_pPacker->m_pPool != nullptr && m_pTSMuxImpl != nullptr)
        m_pTSMuxImpl->ForgetPesPool(i_pPacker->m_pPool);
    delete i_pPacker;
}

UInt32 CTSMuxer::SetConfigInfo(const T_TSMuxConfig* i_pConfigInfo)
{
    // A missing implementation gives TSMUX_ERR_INVALID_PARAM here, as a null config does, where
    // the other forwarding calls return TSMUX_ERR_ALLOC.
    if (i_pConfigInfo == nullptr || m_pTSMuxImpl == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "i_pConfigInfo is NULL!");
        return TSMUX_ERR_INVALID_PARAM;
    }
    return m_pTSMuxImpl->SetConfigInfo(i_pConfigInfo);
}

UInt32 CTSMuxer::InputPes(UInt16 i_u16PID, UInt8* i_pData, UInt32 i_u32Len, UInt32 i_u32FrameType, UInt64 i_u64SrcTime,
                          UInt32 i_u32UserParam1, UInt32 i_u32UserParam2)
{
    if (m_pTSMuxImpl == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSMuxImpl is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    return m_pTSMuxImpl->InputPes(i_u16PID, i_pData, i_u32Len, i_u32FrameType, i_u64SrcTime, i_u32UserParam1,
                                  i_u32UserParam2);
}

UInt32 CTSMuxer::GetTSData(UInt8* o_pBuf, UInt32* io_pu32Len, UInt32 i_u32Flush, T_TSOutputInfo* o_pInfo)
{
    if (m_pTSMuxImpl == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSMuxImpl is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    return m_pTSMuxImpl->GetTSData(o_pBuf, io_pu32Len, i_u32Flush, o_pInfo);
}

UInt32 CTSMuxer::GetPSIData(UInt8* o_pBuf, UInt32* io_pu32Len)
{
    if (m_pTSMuxImpl == nullptr) {
        TSMUX_LOG(TSMUX_LOG_ERROR, "m_pTSMuxImpl is NULL!");
        return TSMUX_ERR_ALLOC;
    }
    return m_pTSMuxImpl->GetPSIData(o_pBuf, io_pu32Len);
}
