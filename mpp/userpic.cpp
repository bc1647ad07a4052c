/*
 * Loads planar YUV 4:2:0 picture files into video-buffer blocks and sends them as frames to a
 * display channel or a processing group; it also hands out font glyphs. A picture goes from the
 * file into a mapped block, has its chroma interleaved in place, and leaves as a frame that
 * carries the block's physical addresses. Whoever gets a block from the load functions owns it and
 * must give it back through ReleaseUserPicBlock.
 */
#include "mpp/userpic.h"

#include <cstring>
#include <vector>

#include "baselib/fatalcheck.h"
#include "baselib/logger.h"
#include "mpp/mpp.h"

#include "asciifont.inc"
#include "mpi_sys.h"
#include "mpi_vo.h"
#include "mpi_vpss.h"

namespace {
const UInt32 NOVIDEO_PIC_WIDTH = 704;
const UInt32 NOVIDEO_PIC_HEIGHT = 576;
const UInt32 GLYPH_BYTES = 16;
const SInt32 GLYPH_COUNT = 256;
const SInt32 LOAD_FAILED = -1;

// Reads the planar file into the buffer: luma rows at steps of the
// stride, then the U and the V plane at steps of half the stride. Short
// reads leave the rest of the buffer as it was.
void ReadYUV420File(FILE* i_pFile, UInt8* io_pBuf, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride)
{
    // For 704 × 576 with stride 704, luma takes 405504 bytes, U starts at that offset and V at
    // 506880.
    UInt32 u32LumaSize = i_u32Stride * i_u32Height;
    for (UInt32 y = 0; y < i_u32Height; ++y)
        (void)fread(io_pBuf + y * i_u32Stride, 1, i_u32Width, i_pFile);
    UInt8* pU = io_pBuf + u32LumaSize;
    for (UInt32 y = 0; y < i_u32Height / 2; ++y)
        (void)fread(pU + y * (i_u32Stride / 2), 1, i_u32Width / 2, i_pFile);
    // A quarter of the luma size equals (stride / 2) × (height / 2) when both are even. The
    // interleaving step finds V by the second form, so the two must agree.
    UInt8* pV = pU + u32LumaSize / 4;
    for (UInt32 y = 0; y < i_u32Height / 2; ++y)
        (void)fread(pV + y * (i_u32Stride / 2), 1, i_u32Width / 2, i_pFile);
}

// Rewrites the U plane followed by the V plane (n bytes each) as n V, U
// pairs, the platform's semi-planar chroma.
void YUV420PlanarToSemiPlanar(UInt8* io_pChroma, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride)
{
    (void)i_u32Width;
    // Counts rows at full stride, padding included, which is why the width is not needed. Two rows
    // of stride / 2 bytes become one row of stride bytes, so the chroma ends up with the luma's
    // stride.
    size_t n = static_cast<size_t>(i_u32Stride / 2) * (i_u32Height / 2);
    if (n <= 1)
        return;
    // Both planes are copied first because the pairs overwrite them in place: U0 U1 V0 V1 becomes
    // V0 U0 V1 U1.
    std::vector<UInt8> vecU(io_pChroma, io_pChroma + n);
    std::vector<UInt8> vecV(io_pChroma + n, io_pChroma + 2 * n);
    for (size_t i = 0; i < n; ++i) {
        io_pChroma[2 * i] = vecV[i];
        io_pChroma[2 * i + 1] = vecU[i];
    }
}

void Unmap(T_UserPicBlock* io_pstBlock)
{
    if (io_pstBlock->pVirAddr != nullptr) {
        HI_MPI_SYS_Munmap(io_pstBlock->pVirAddr, io_pstBlock->u32Size);
        // Cleared so that a later release does not unmap the same address again.
        io_pstBlock->pVirAddr = nullptr;
    }
}

// Opens, loads and sends one picture file with i_fnSend; the block is
// released after the send. false when nothing was sent.
template <typename T_Send>
bool SendPictureFile(FILE* i_pFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride, T_Send i_fnSend)
{
    VIDEO_FRAME_INFO_S stFrame;
    // Frame fields that the loader does not fill go out as 0.
    memset(&stFrame, 0, sizeof(stFrame));
    VB_BLK hBlock = VB_INVALID_HANDLE;
    SInt32 s32Ret = LoadUserPicToVB(i_pFile, i_u32Width, i_u32Height, i_u32Stride, &stFrame, &hBlock);
    // The file is closed here on success and on failure alike, so callers must not use or close it
    // afterwards.
    fclose(i_pFile);
    if (s32Ret != 0)
        return false;
    i_fnSend(stFrame);
    T_UserPicBlock stBlock = {hBlock, nullptr, 0};
    ReleaseUserPicBlock(&stBlock);
    // True says that the send was attempted; a refusal that i_fnSend merely logs still counts.
    return true;
}
} // namespace

SInt32 LoadUserPicBlock(FILE* i_pFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                        VIDEO_FRAME_INFO_S* io_pstFrame, Bool i_bLogSteps, T_UserPicBlock* o_pstBlock)
{
    // The output starts out empty and is filled only at the very end, so after a failure
    // ReleaseUserPicBlock does nothing with it.
    o_pstBlock->hBlock = VB_INVALID_HANDLE;
    o_pstBlock->pVirAddr = nullptr;
    o_pstBlock->u32Size = 0;
    // Rows wider than the stride would run into the next row and past the block.
    if (i_u32Width > i_u32Stride) {
        LOG_ERROR("user picture width <%u> larger than stride <%u>.", i_u32Width, i_u32Stride);
        return LOAD_FAILED;
    }
    UInt32 u32LumaSize = i_u32Stride * i_u32Height;
    UInt32 u32Size = u32LumaSize + 2 * (u32LumaSize / 4);
    VB_BLK hBlock = HI_MPI_VB_GetBlock(VB_INVALID_POOLID, u32Size, nullptr);
    if (hBlock == VB_INVALID_HANDLE) {
        LOG_ERROR("HI_MPI_VB_GetBlock err! size:%d\n", static_cast<SInt32>(u32Size));
        return LOAD_FAILED;
    }
    // Records what has been acquired so far. Each failure below hands it to ReleaseUserPicBlock,
    // which undoes just that part: before the mapping exists, only the block is released.
    T_UserPicBlock stBlock = {hBlock, nullptr, u32Size};
    UInt32 u32Phys = HI_MPI_VB_Handle2PhysAddr(hBlock);
    if (u32Phys == 0) {
        // i_bLogSteps governs this message and those of the next two steps; a bad width or a
        // missing block is logged regardless.
        if (i_bLogSteps)
            LOG_ERROR("HI_MPI_VB_Handle2PhysAddr err");
        ReleaseUserPicBlock(&stBlock);
        return LOAD_FAILED;
    }
    stBlock.pVirAddr = HI_MPI_SYS_Mmap(u32Phys, u32Size);
    if (stBlock.pVirAddr == nullptr) {
        if (i_bLogSteps)
            LOG_ERROR("HI_MPI_SYS_Mmap err");
        ReleaseUserPicBlock(&stBlock);
        return LOAD_FAILED;
    }
    VB_POOL u32Pool = HI_MPI_VB_Handle2PoolId(hBlock);
    if (u32Pool == VB_INVALID_POOLID) {
        if (i_bLogSteps)
            LOG_ERROR("HI_MPI_VB_Handle2PoolId err");
        ReleaseUserPicBlock(&stBlock);
        return LOAD_FAILED;
    }

    UInt8* pBuf = static_cast<UInt8*>(stBlock.pVirAddr);
    // The caller's frame is first touched here, so a failed load leaves it unchanged.
    VIDEO_FRAME_S& stV = io_pstFrame->stVFrame;
    stV.u32Width = i_u32Width;
    stV.u32Height = i_u32Height;
    stV.u32Field = VIDEO_FIELD_FRAME;
    stV.enPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    stV.u32PhyAddr[0] = u32Phys;
    stV.u32PhyAddr[1] = u32Phys + u32LumaSize;
    stV.u32PhyAddr[2] = u32Phys + u32LumaSize * 5 / 4;
    stV.pVirAddr[0] = pBuf;
    stV.pVirAddr[1] = pBuf + u32LumaSize;
    stV.pVirAddr[2] = pBuf + u32LumaSize * 5 / 4;
    stV.u32Stride[0] = stV.u32Stride[1] = stV.u32Stride[2] = i_u32Stride;
    io_pstFrame->u32PoolId = u32Pool;

    ReadYUV420File(i_pFile, pBuf, i_u32Width, i_u32Height, i_u32Stride);
    // Has to follow the read, since it expects the whole U plane and then the whole V plane behind
    // the luma.
    YUV420PlanarToSemiPlanar(pBuf + u32LumaSize, i_u32Width, i_u32Height, i_u32Stride);
    *o_pstBlock = stBlock;
    return 0;
}

void ReleaseUserPicBlock(T_UserPicBlock* io_pstBlock)
{
    // The mapping goes first, while the block still belongs to this caller.
    Unmap(io_pstBlock);
    if (io_pstBlock->hBlock == VB_INVALID_HANDLE)
        return;
    HI_S32 s32Ret = HI_MPI_VB_ReleaseBlock(io_pstBlock->hBlock);
    if (s32Ret != HI_SUCCESS)
        LOG_ERROR("release vb block failed <0x%x>.", static_cast<UInt32>(s32Ret));
    // Reset even after a refused release, so a second call does not release the handle again.
    io_pstBlock->hBlock = VB_INVALID_HANDLE;
}

SInt32 LoadUserPicToVB(FILE* i_pFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                       VIDEO_FRAME_INFO_S* io_pstFrame, VB_BLK* o_phBlock)
{
    T_UserPicBlock stBlock;
    SInt32 s32Ret = LoadUserPicBlock(i_pFile, i_u32Width, i_u32Height, i_u32Stride, io_pstFrame, FALSE, &stBlock);
    if (s32Ret != 0)
        return s32Ret;
    // Only the mapping ends; the block passes to the caller. From here on the frame's pVirAddr
    // entries must not be used, while its physical addresses still hold.
    Unmap(&stBlock);
    *o_phBlock = stBlock.hBlock;
    return 0;
}

void SetUserPic2VO(VO_DEV i_VoDev, VO_CHN i_VoChn, const char* i_pszPath, UInt32 i_u32Width, UInt32 i_u32Height,
                   UInt32 i_u32Stride)
{
    FILE* pFile = fopen(i_pszPath, "rbe");
    if (pFile == nullptr) {
        LOG_ERROR("SetUserPic2VO open %s err", i_pszPath);
        return;
    }
    SendPictureFile(pFile, i_u32Width, i_u32Height, i_u32Stride, [&](VIDEO_FRAME_INFO_S& stUserFrame) {
        // A refused frame stops the process here, whereas SetUserPic2VPSS only logs it.
        KIV_ASSERT(0 == HI_MPI_VO_SendFrame(i_VoDev, i_VoChn, &stUserFrame));
    });
}

void SetUserPic2VPSS(const char* i_pszPath, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                     SInt32 i_s32Group)
{
    FILE* pFile = fopen(i_pszPath, "rbe");
    if (pFile == nullptr) {
        LOG_ERROR("fopen %s err", i_pszPath);
        return;
    }
    bool bSent = SendPictureFile(pFile, i_u32Width, i_u32Height, i_u32Stride, [](VIDEO_FRAME_INFO_S& stFrame) {
        // The caller's picture goes to group 0 whatever i_s32Group is.
        HI_S32 s32Ret = HI_MPI_VPSS_UserSendFrame(0, &stFrame);
        if (s32Ret != HI_SUCCESS)
            LOG_ERROR("send user frame failed <0x%X>", static_cast<UInt32>(s32Ret));
    });
    // A group other than 0 then gets the fixed picture from NOVIDEO_PIC_PATH, but only if the
    // first file could be loaded.
    if (!bSent || i_s32Group == 0)
        return;
    pFile = fopen(NOVIDEO_PIC_PATH, "rbe");
    if (pFile == nullptr) {
        LOG_ERROR("fopen %s err", NOVIDEO_PIC_PATH);
        return;
    }
    SendPictureFile(pFile, NOVIDEO_PIC_WIDTH, NOVIDEO_PIC_HEIGHT, NOVIDEO_PIC_WIDTH, [&](VIDEO_FRAME_INFO_S& stFrame) {
        HI_S32 s32Ret = HI_MPI_VPSS_UserSendFrame(i_s32Group, &stFrame);
        if (s32Ret != HI_SUCCESS)
            LOG_ERROR("send user frame failed <0x%X><%d>", static_cast<UInt32>(s32Ret), i_s32Group);
    });
}

SInt32 get_ascii(SInt32 i_s32Index, char* o_pszOut)
{
    if (o_pszOut == nullptr || i_s32Index < 0 || i_s32Index >= GLYPH_COUNT) {
        LOG_ERROR("get_ascii param err");
        return -1;
    }
    // Copies 16 raw bytes without a terminator, so o_pszOut needs room for 16. Index 65 reads
    // table bytes 1040 to 1055.
    memcpy(o_pszOut, &s_u8AsciiFontTable[i_s32Index * GLYPH_BYTES], GLYPH_BYTES);
    return 0;
}
