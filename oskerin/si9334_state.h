// The SI9334 driver's file-level state that its parts share (one driver per
// process). The driver thread programs the chip from the video description;
// the controller thread writes its requests into it (SI9334_SetOutputMode)
// under g_objSi9334ModeLock and raises SI9334_Output_Enable last, with a
// release store that the driver's poll pairs with an acquire load, so the
// driver never programs a half-written request.
#ifndef OSKERIN_SI9334_STATE_H
#define OSKERIN_SI9334_STATE_H

#include "platformtypes.h"

#include <atomic>
#include <mutex>

// Video description bytes (see si9334_video.h for their meaning).
enum {
    VMD_CODE = 0,
    VMD_ASPECT = 1,
    VMD_RESERVED = 2,
    VMD_INPUT_DEPTH = 3,
    VMD_HDCP = 4,
    VMD_FORMAT_TYPE = 5,
    VMD_3D_STRUCTURE = 6,
    VMD_3D_EXTRA = 7,
    VMD_OUTPUT_SPACE = 9,
    VMD_OUTPUT_DEPTH = 10,
    VMD_SIZE = 12,
};
// EDID_Data bytes the output programming reads.
enum {
    EDID_DATA_HDMI_SINK = 58, // 1: HDMI, 0: DVI
    EDID_DATA_HDCP_OK = 64,   // HDCP may be used with the sink
    EDID_DATA_SIZE = 65,
};
enum { COMM_DATA_SIZE = 131 };

extern UInt8 VideoModeDescription[VMD_SIZE];
// Guards VideoModeDescription between the controller's requests and the driver.
extern std::recursive_mutex g_objSi9334ModeLock;
extern std::atomic<UInt8> SI9334_Output_Enable;
extern UInt8 EDID_Data[EDID_DATA_SIZE];
extern UInt32 VModeTblIndex;
// Mode command buffer: bytes 2 (code) and 5 (output colour space) and 9
// (colorimetry) feed the AVI InfoFrame.
extern UInt8 g_CommData[COMM_DATA_SIZE];
extern UInt8 g_audio_Checksum;

#endif
