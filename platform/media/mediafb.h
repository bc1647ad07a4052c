// The frame-buffer driver of the graphics layers: "/dev/fb0", "/dev/fb1"
// and "/dev/fb3" lie over output devices 0, 1 and 3 (hifb.h). In the
// sandbox the nodes are plain files; their ioctls reach the models here
// through the device registry, where they are registered when the media
// system starts (HI_MPI_SYS_Init).
//
// Each layer keeps its variable screen information, alpha, origin, buffer
// mode, shown state and its ARGB8888 pixels (visible size). A refresh copies
// the update rectangle of the caller's canvas (media memory, by physical
// address) onto the layer, clipped to both. Whenever what a layer shows
// changes, its output device composes again: the layer is blended over the
// video (CMediaVo::Compose calls Overlay), so the output's composed picture
// and what simctl saves of it carry the on-screen display.
//
// Requests are journaled on the media platform ("FB fb0 show 1") and can be
// failed through its injector by request name and device key:
//   Faults().FailNth("FBIO_REFRESH_HIFB", EIO, 1, "fb0");
// the injected code is the errno of the failed ioctl.
#ifndef PLATFORM_MEDIA_MEDIAFB_H
#define PLATFORM_MEDIA_MEDIAFB_H

#include <string>
#include <vector>

#include "devicemodel.h"
#include "hifb.h"

class CVideoPicture;

class CMediaFb
{
public:
    enum { FB_COUNT = 4 };
    // Largest and smallest layer the driver shows.
    enum { MAX_WIDTH = 1920, MAX_HEIGHT = 1080, MIN_WIDTH = 32, MIN_HEIGHT = 32 };

    static CMediaFb& Instance();

    int Ioctl(int i_s32Fb, unsigned long i_u32Request, void* io_pArg);

    // Blends layer i_s32Dev (when shown) over an output's composed video.
    // Caller holds the media platform's lock.
    void Overlay(int i_s32Dev, CVideoPicture& io_objPicture) const;

    // Inspection for tests: the layer's pixel at (x, y) of its visible
    // area (0 outside), whether it is shown, its visible size, refreshes.
    HI_U32 PixelAt(int i_s32Fb, HI_U32 i_u32X, HI_U32 i_u32Y) const;
    bool Shown(int i_s32Fb) const;
    void LayerSize(int i_s32Fb, HI_U32* o_pu32Width, HI_U32* o_pu32Height) const;
    HI_U64 Refreshes(int i_s32Fb) const;

    void Dump(std::string& io_strOut) const;
    void Reset();

private:
    CMediaFb();
    struct T_Layer {
        bool bExists = false;
        HI_U32 u32Compression = 0;
        T_HifbAlpha stAlpha;
        T_HifbPoint stOrigin;
        fb_var_screeninfo stVar;
        HI_U32 u32BufMode = 0;
        bool bShown = false;
        HI_U64 u64Refreshes = 0;
        std::vector<HI_U32> vecPixels; // xres × yres
        // The rows [top, bottom) and columns [left, right) that hold every
        // pixel with a non-zero alpha byte: a composition blends only
        // those (an OSD is mostly transparent), and a refresh keeps them.
        HI_U32 u32InkLeft = 0, u32InkTop = 0, u32InkRight = 0, u32InkBottom = 0;
    };
    class CNode : public IDeviceModel
    {
    public:
        explicit CNode(int i_s32Fb) : m_s32Fb(i_s32Fb) {}
        int Ioctl(int i_s32Fd, unsigned long i_u32Request, void* io_pArg) override;

    private:
        int m_s32Fb;
    };
    int Handle(T_Layer& io_stLayer, int i_s32Fb, unsigned long i_u32Request, void* io_pArg, std::string& o_strEntry);
    int Refresh(T_Layer& io_stLayer, const T_HifbBuffer& i_stBuffer);
    static void PowerOn(T_Layer& o_stLayer);
    static void ClearPixels(T_Layer& io_stLayer);
    static void FindInk(T_Layer& io_stLayer, HI_U32 i_u32X0, HI_U32 i_u32Y0, HI_U32 i_u32X1, HI_U32 i_u32Y1);
    void Changed(int i_s32Fb);

    T_Layer m_astLayer[FB_COUNT];
    std::vector<CNode*> m_vecNodes;
};

#endif
