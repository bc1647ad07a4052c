// Still pictures shown in place of a missing signal or stream: raw planar
// YUV 4:2:0 files (width luma bytes × height rows, then the U plane, then
// the V plane, each (width / 2) × (height / 2), no header) loaded into a
// video buffer as the platform's semi-planar format and sent as user frames
// to a processing group or an output channel. Also the built-in 8 × 16
// glyph font (IBM PC VGA text-mode font, code page 437).
#ifndef MPP_USERPIC_H
#define MPP_USERPIC_H

#include <cstdio>

#include "baselib/ostypes.h"

#include "hi_comm_video.h"
#include "mpi_vb.h"

// The pictures installed with the firmware: the 1920 × 1080 picture the
// decoders show without a source, and the 704 × 576 "no video" picture.
constexpr const char NOSOURCE_PIC_PATH[] = "/usr/local/share/1920_1080_yuv420_nosource.yuv";
constexpr const char NOVIDEO_PIC_PATH[] = "/usr/local/share/pic_704_576_p420_novideo01.yuv";

// A loaded picture's block and its mapping (null once unmapped).
typedef struct {
    VB_BLK hBlock;
    HI_VOID* pVirAddr;
    UInt32 u32Size;
} T_UserPicBlock;

// Takes a block of stride × height × 1.5 bytes, reads the file into it and
// converts the chroma to V, U pairs; fills io_pstFrame. 0 on success, and
// the block is then the caller's (o_phBlock) until it releases it after
// sending the frame; non-zero after a failure, with nothing held. A width
// larger than the stride is refused.
SInt32 LoadUserPicToVB(FILE* i_pFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                       VIDEO_FRAME_INFO_S* io_pstFrame, VB_BLK* o_phBlock);

// The loading steps shared with the processing group's own user pictures:
// with i_bLogSteps every failing step is logged, and the mapping is kept
// (io_pstBlock) until ReleaseUserPicBlock.
SInt32 LoadUserPicBlock(FILE* i_pFile, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                        VIDEO_FRAME_INFO_S* io_pstFrame, Bool i_bLogSteps, T_UserPicBlock* o_pstBlock);
// Unmaps the block if still mapped and gives it back to its pool.
void ReleaseUserPicBlock(T_UserPicBlock* io_pstBlock);

// Shows a picture file on an output channel; a refused send is fatal.
void SetUserPic2VO(VO_DEV i_VoDev, VO_CHN i_VoChn, const char* i_pszPath, UInt32 i_u32Width, UInt32 i_u32Height,
                   UInt32 i_u32Stride);
// Sends a picture file to processing group 0 and, when i_s32Group is not
// 0, the 704 × 576 "no video" picture to group i_s32Group.
void SetUserPic2VPSS(const char* i_pszPath, UInt32 i_u32Width, UInt32 i_u32Height, UInt32 i_u32Stride,
                     SInt32 i_s32Group);

// Copies the 16 rows of glyph i_s32Index (0 to 255) to o_pszOut and
// returns 0; -1 for a null output or an index outside the font.
SInt32 get_ascii(SInt32 i_s32Index, char* o_pszOut);

#endif
