// The SI9334 driver's file-level state that its parts share (one driver per
// process), with the names the driver has always had. Everything here is
// the driver thread's own except: the video description and the request
// flag (below); SI9334_Enable, which the controller clears to stop the
// driver; and the EDID buffer, which the controller reads after the plug
// event, while the driver leaves it alone until the next plug.
//
// The driver thread programs the chip from the video description;
// the controller thread writes its requests into it (SI9334_SetOutputMode)
// under g_objSi9334ModeLock and raises SI9334_Output_Enable last, with a
// release store that the driver's poll pairs with an acquire load, so the
// driver never programs a half-written request.
#ifndef IPDECODER_SI9334_STATE_H
#define IPDECODER_SI9334_STATE_H

#include <atomic>
#include <mutex>

#include "baselib/ostypes.h"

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
enum { COMM_DATA_SIZE = 131, SI9334_EDID_BYTES = 256 };

// Event callback: event 1 a sink was plugged (its EDID read), 0 unplugged.
typedef int (*T_SI9334Callback)(int i_s32Event, void* i_pUserData);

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

// The driver loop runs while 1 (1 at load).
extern std::atomic<UInt8> SI9334_Enable;
// One-shot output programming request of driver initialisation.
extern UInt8 USRX_OutputChange;
extern T_SI9334Callback g_pHi3531Callback;
extern void* g_pHi3531PrivateData;
extern UInt16 T_Monitor; // ticks until the next poll
extern UInt32 TxRxstate; // 3 once initialised
extern UInt8 bInTpiMode;
extern UInt8 hdmiCableConnected; // hot-plug state as last handled
extern UInt8 dsRxPoweredUp;      // receiver sense as last handled
extern UInt8 Si9334_HPD_Status;
extern UInt8 txPowerState;  // 0 (D0)
extern UInt8 edidDataValid; // the present sink's EDID was read
// EDID block 0 and the first extension block of the sink.
extern UInt8 Temp_Array_EDID[SI9334_EDID_BYTES];
extern UInt8 ReleaseDDCf;
extern UInt8 HDCP_TxSupports;
extern UInt8 HDCP_AksvValid;
extern UInt8 HDCP_Started;
extern UInt8 HDCP_LinkProtectionLevel; // bits 7:6 of register 0x29 as last acted on
extern UInt8 HdcpENstart;              // the hold-off after sink power-up has elapsed
extern UInt32 HdcpStartCount;          // millisecond tick of the last sink power-up
extern UInt8 g_HDCP_Override;
extern UInt8 TmdsOutputOn;
// Simulation and serial command-interface flags, cleared at initialisation.
extern UInt8 g_EDID_Simulation;
extern UInt8 CommModeState;
extern UInt8 g_Video_Mode_Simulation;
extern UInt8 LongCableMode;
extern UInt8 IDX_InChar;
extern UInt8 NumOfArgs;
extern UInt8 F_SBUF_DataReady;
extern UInt8 F_CollectingData;

#endif
