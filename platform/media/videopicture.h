// One picture as the video units of the media stand-in pass it among
// themselves: semi-planar YUV 4:2:0 with V, U pairs (the platform's pixel
// format 19), luma rows of Stride() bytes followed by (height + 1) / 2 rows
// of Stride() bytes of V, U pairs. Pictures are shared read-only once made
// (CVideoPictureRef), so one captured frame can go to several receivers
// without copies; a unit that changes a picture makes its own.
#ifndef PLATFORM_MEDIA_VIDEOPICTURE_H
#define PLATFORM_MEDIA_VIDEOPICTURE_H

#include <cstddef>
#include <memory>

#include "hi_comm_video.h"

class CVideoPicture;
typedef std::shared_ptr<const CVideoPicture> CVideoPictureRef;

class CVideoPicture
{
public:
    // Largest picture side the video units accept.
    enum { MAX_SIDE = 4096 };

    enum E_CONTENT {
        E_CONTENT_BLACK,
        // Every luma byte of the Width() columns and every chroma byte is
        // for the caller to write (only a padding column is made black).
        E_CONTENT_WRITTEN_BY_CALLER,
    };

    // A black picture (or one the caller fills); both sides 1 to MAX_SIDE.
    CVideoPicture(HI_U32 i_u32Width, HI_U32 i_u32Height, E_CONTENT i_eContent = E_CONTENT_BLACK);
    ~CVideoPicture();
    CVideoPicture(const CVideoPicture&) = delete;
    CVideoPicture& operator=(const CVideoPicture&) = delete;

    HI_U32 Width() const { return m_u32Width; }
    HI_U32 Height() const { return m_u32Height; }
    HI_U32 Stride() const { return m_u32Stride; }
    HI_U32 ChromaRows() const { return (m_u32Height + 1) / 2; }
    HI_U8* Luma() { return m_pData; }
    const HI_U8* Luma() const { return m_pData; }
    HI_U8* Chroma() { return m_pData + m_u32Stride * m_u32Height; }
    const HI_U8* Chroma() const { return m_pData + m_u32Stride * m_u32Height; }
    // Bytes of luma and chroma together.
    size_t DataSize() const { return m_sizeData; }

    // Time stamp (microseconds, platform clock) and the sender's frame count.
    HI_U64 m_u64Pts = 0;
    HI_U32 m_u32TimeRef = 0;

    // Fills the whole picture with one colour.
    void Fill(HI_U8 i_u8Y, HI_U8 i_u8U, HI_U8 i_u8V);
    // Luma and (U, V) of the pixel at (x, y); for tests and inspection.
    HI_U8 LumaAt(HI_U32 i_u32X, HI_U32 i_u32Y) const { return Luma()[i_u32Y * m_u32Stride + i_u32X]; }
    void ChromaAt(HI_U32 i_u32X, HI_U32 i_u32Y, HI_U8* o_pu8U, HI_U8* o_pu8V) const;

    // Copies the picture a frame record describes out of video-buffer
    // memory. 0, or an error of module i_eMod: ILLEGAL_PARAM for a record
    // the units cannot carry (format, size, strides), BADADDR when its
    // planes do not lie in video-buffer memory.
    static HI_S32 FromFrame(const VIDEO_FRAME_S& i_stFrame, MOD_ID_E i_eMod, CVideoPictureRef* o_pPicture);

    // The part i_stCrop of i_pSrc (clamped to the picture, corners on even
    // pixels; a zero-sized crop means the whole picture) scaled to
    // i_u32Width × i_u32Height with libswscale. Returns i_pSrc itself when
    // nothing would change. Time stamp and count are kept.
    static CVideoPictureRef CropScale(const CVideoPictureRef& i_pSrc, const RECT_S& i_stCrop, HI_U32 i_u32Width,
                                      HI_U32 i_u32Height);
    static CVideoPictureRef Scale(const CVideoPictureRef& i_pSrc, HI_U32 i_u32Width, HI_U32 i_u32Height);

    // Copies this picture into io_objDest with its top-left corner at
    // (x, y) (even), clipped to io_objDest.
    void CopyInto(CVideoPicture& io_objDest, HI_U32 i_u32X, HI_U32 i_u32Y) const;

private:
    HI_U32 m_u32Width;
    HI_U32 m_u32Height;
    HI_U32 m_u32Stride;
    size_t m_sizeData;
    HI_U8* m_pData; // from the picture store (videopicture.cpp)
};

#endif
