/*
 * Runs the transmitter from one polling loop that turns status bits into plug, unplug, output and
 * HDCP steps. A plug reads the sink's EDID into the shared buffer and derives two flags in
 * EDID_Data, HDMI sink and HDCP allowed, which later decide how SI9334_EnableOutput programs the
 * chip. Register 0x1A serves TMDS, the DVI/HDMI mode and the DDC request together, so its writers
 * use a mask or a saved value. SI9334_DriverInit has to run before the loop, which polls only in
 * the ready state.
 */
#include "si9334_driver.h"

#include <algorithm>
#include <cstring>

#include <sys/time.h>
#include <unistd.h>

#include "i2c_master_sw2.h"
#include "si9334_cec.h"
#include "si9334_hdcp.h"
#include "si9334_regs.h"
#include "si9334_video.h"

namespace {
enum : UInt8 {
    REG_OUTPUT = 0x1A,
    REG_DEVICE_ID = 0x1B,
    REG_POWER = 0x1E,
    REG_AUDIO_IF = 0x26,
    REG_INT_ENABLE = 0x3C,
    REG_STATUS = 0x3D,
    REG_DDC_PULSE = 0x40,
    REG_RESET_A = 0x7C,
    REG_RESET_B = 0x82,
    REG_TPI_MODE = 0xC7,
    DEVICE_ID = 0xB4,
    OUTPUT_HDMI = 0x01,
    OUTPUT_DDC_GRANT = 0x02,
    OUTPUT_DDC_REQUEST = 0x04,
    OUTPUT_MODE_MASK = 0xA5,    // bit 0 HDMI; bits 2, 5, 7 cleared with it
    OUTPUT_TMDS_ON_MASK = 0xFC, // bit 6 set, bits 2..5 and 7 cleared
    OUTPUT_TMDS_ON_VALUE = 0x40,
    STATUS_HOT_PLUG_EVENT = 0x01,
    STATUS_RX_SENSE_EVENT = 0x02,
    STATUS_HOT_PLUG = 0x04,
    STATUS_RX_SENSE = 0x08,
    STATUS_ACK_ONLY = 0x10,
    INT_HOT_PLUG = 0x01,
    INT_WITH_HDCP = 0xF3,
    INT_WITHOUT_HDCP = 0x53,
    AUDIO_MUTE = 0x10,
    CEA_EXTENSION_TAG = 2,
    EDID_EXTENSIONS_MAX = 8,
    EDID_TOO_MANY_EXTENSIONS = 5,
    VSDB_TAG = 3,
};
const UInt32 EDID_BLOCK = 128;
const UInt32 EDID_EXTENSION_COUNT = 126;
const UInt32 CEA_DETAILED_OFFSET = EDID_BLOCK + 2;

std::atomic<T_SI9334Sleep> g_pfnSleep{nullptr};
std::atomic<T_SI9334Tick> g_pfnTick{nullptr};
UInt32 g_u32Replugs; // nested plug handlings of a sink whose DDC was not granted

void Sleep(UInt32 i_u32Ms)
{
    T_SI9334Sleep pfnSleep = g_pfnSleep.load();
    if (pfnSleep)
        pfnSleep(i_u32Ms);
    else
        usleep(i_u32Ms * 1000);
}

// Checks SI9334_Enable before each step, so a stop is noticed after one step at most, and a wait
// begun after the stop does not sleep at all.
void Steps(UInt32 i_u32Count, UInt32 i_u32Ms)
{
    for (UInt32 i = 0; i < i_u32Count && SI9334_Enable.load() == 1; ++i)
        Sleep(i_u32Ms);
}

bool Running()
{
    return SI9334_Enable.load() == 1;
}

UInt8 OutputMode()
{
    return EDID_Data[EDID_DATA_HDMI_SINK] ? OUTPUT_HDMI : 0;
}

// Bits 0 and 1 lie outside the mask, so the HDMI mode survives: 0x19 becomes 0x41.
void TurnTmdsOn()
{
    SI9334_RegModify(REG_OUTPUT, OUTPUT_TMDS_ON_MASK, OUTPUT_TMDS_ON_VALUE);
    TmdsOutputOn = 1;
}
} // namespace

void SI9334_SetSleep(T_SI9334Sleep i_pfnSleep)
{
    g_pfnSleep = i_pfnSleep;
}

void SI9334_SetTickSource(T_SI9334Tick i_pfnTick)
{
    g_pfnTick = i_pfnTick;
}

void SI9334_DelayMs(UInt32 i_u32Count)
{
    Steps(i_u32Count, 1);
}

void SI9334_LongDelay(UInt32 i_u32Count)
{
    Steps(i_u32Count, 100);
}

UInt32 SI9334_GetTickMs(void)
{
    T_SI9334Tick pfnTick = g_pfnTick.load();
    if (pfnTick)
        return pfnTick();
    struct timeval stNow;
    gettimeofday(&stNow, nullptr);
    // The result wraps after about 49.7 days, so compare ticks by unsigned difference only.
    return UInt32(UInt64(stNow.tv_sec) * 1000u + UInt64(stNow.tv_usec) / 1000u);
}

void SI9334_DriverInit(T_SI9334Callback i_pCallback, void* i_pUserData)
{
    g_pHi3531PrivateData = i_pUserData;
    g_pHi3531Callback = i_pCallback;
    g_EDID_Simulation = 0;
    CommModeState = 0;
    g_Video_Mode_Simulation = 0;
    LongCableMode = 0;
    IDX_InChar = 0;
    NumOfArgs = 0;
    F_SBUF_DataReady = 0;
    F_CollectingData = 0;
    g_u32Replugs = 0;
    SI9334_ChipInit();
    TxRxstate = SI9334_DRIVER_READY;
    T_Monitor = SI9334_POLL_TICKS;
    USRX_OutputChange = 1;
    // 1080p 60 at 16:9, RGB; the HDCP wish and the 3D bytes are kept.
    std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
    VideoModeDescription[VMD_CODE] = 16;
    VideoModeDescription[VMD_ASPECT] = 2;
    VideoModeDescription[VMD_RESERVED] = 2;
    VideoModeDescription[VMD_FORMAT_TYPE] = SI9334_FORMAT_CEA;
    for (int i : {int(VMD_INPUT_DEPTH), 8, int(VMD_OUTPUT_SPACE), int(VMD_OUTPUT_DEPTH), 11})
        VideoModeDescription[i] = 0;
}

void SI9334_ChipReset(void)
{
    SI9334_RegWrite(REG_RESET_A, 0x14);
    SI9334_RegWrite(REG_RESET_B, 0xA5);
}

// Clears the link state first, so a sink reported later counts as newly plugged. On a wrong device
// id it returns 0 before HDCP and CEC are touched.
UInt8 SI9334_ChipInit(void)
{
    TmdsOutputOn = 0;
    dsRxPoweredUp = 0;
    edidDataValid = 0;
    txPowerState = 0;
    hdmiCableConnected = 0;
    SI9334_ChipReset();
    SI9334_RegWrite(REG_TPI_MODE, 0x00);
    SI9334_DelayMs(100);
    bInTpiMode = 1;
    SI9334_InternalRead(1, 3);
    SI9334_InternalRead(1, 2);
    if (SI9334_RegRead(REG_DEVICE_ID) != DEVICE_ID)
        return 0;
    g_HDCP_Override = 0;
    SI9334_HdcpInit();
    SI9334_CecInit();
    return 1;
}

void SI9334_DriverLoop(void)
{
    while (SI9334_Enable.load() == 1) {
        if (T_Monitor != 0) {
            --T_Monitor;
        } else {
            if (TxRxstate == SI9334_DRIVER_READY)
                SI9334_PollStatus();
            T_Monitor = SI9334_POLL_TICKS;
        }
        Sleep(SI9334_TICK_MS);
    }
}

void SI9334_DriverStop(void)
{
    SI9334_Enable = 0;
}

// Handles the cable first, then receiver sense, then output requests and HDCP, because the later
// steps test the connection flags the earlier ones set. After a hot-plug event they work with the
// last status read in the acknowledge loop.
void SI9334_PollStatus(void)
{
    SI9334_RegModify(REG_DDC_PULSE, 0x01, 0x00);
    UInt8 u8Status = SI9334_RegRead(REG_STATUS);
    if (u8Status & STATUS_HOT_PLUG_EVENT) {
        SI9334_RegModify(REG_INT_ENABLE, INT_HOT_PLUG, INT_HOT_PLUG);
        // A bouncing line: acknowledge until the event stays away; the
        // level of the last look counts.
        UInt32 u32Rounds = 0;
        do {
            // Writes only this event's bit; a read-modify-write would send other pending event
            // bits back and acknowledge them unhandled.
            SI9334_RegWrite(REG_STATUS, STATUS_HOT_PLUG_EVENT);
            SI9334_DelayMs(10);
            u8Status = SI9334_RegRead(REG_STATUS);
        } while ((u8Status & STATUS_HOT_PLUG_EVENT) && ++u32Rounds < SI9334_ACK_ROUNDS);
        UInt8 u8HotPlug = (u8Status & STATUS_HOT_PLUG) ? 1 : 0;
        if (u8HotPlug != hdmiCableConnected) {
            if (hdmiCableConnected) {
                SI9334_OnCableUnplugged();
            } else {
                SI9334_OnCablePlugged();
                SI9334_InternalModify(1, 0x0A, 0x08, 0x08);
            }
        }
        // Without a cable the rest is skipped, and a pending USRX_OutputChange stays set for a
        // later poll.
        if (!hdmiCableConnected)
            return;
    }
    UInt8 u8RxSense = (u8Status & STATUS_RX_SENSE) ? 1 : 0;
    if (u8RxSense != dsRxPoweredUp) {
        if (hdmiCableConnected) {
            if (dsRxPoweredUp)
                SI9334_OnCableUnplugged();
            else
                SI9334_OnCablePlugged();
        }
        SI9334_RegWrite(REG_STATUS, STATUS_RX_SENSE_EVENT);
    }
    if (u8Status & STATUS_ACK_ONLY)
        SI9334_RegWrite(REG_STATUS, STATUS_ACK_ONLY);
    // A request raised while no sink is ready stays pending until one is. The exchange clears it
    // before the programming starts, so one raised meanwhile is served by the next poll.
    if (hdmiCableConnected && dsRxPoweredUp) {
        // Pairs with the controller's release store: its whole request is seen.
        if (SI9334_Output_Enable.exchange(0, std::memory_order_acq_rel) == 1)
            SI9334_EnableOutput();
        UInt8 u8Wish;
        {
            std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
            u8Wish = VideoModeDescription[VMD_HDCP];
        }
        if (hdmiCableConnected && dsRxPoweredUp && u8Wish == 1 && EDID_Data[EDID_DATA_HDCP_OK] == 1) {
            if (HdcpENstart) {
                SI9334_HdcpService(u8Status);
            } else if (SI9334_GetTickMs() - HdcpStartCount >= SI9334_HDCP_HOLD_OFF_MS) {
                HdcpENstart = 1;
                SI9334_HdcpService(u8Status);
            }
        }
    }
    if (USRX_OutputChange == 1) {
        SI9334_EnableOutput();
        USRX_OutputChange = 0;
    }
}

// The EDID is read before the callback because the controller may fetch the buffer on event 1.
// SI9334_ReadSinkEdid can call this function again, so with a DDC bus that is never granted the
// callback runs once per nested handling, up to four times.
void SI9334_OnCablePlugged(void)
{
    hdmiCableConnected = 1;
    Si9334_HPD_Status = 1;
    SI9334_ReadSinkEdid();
    if (g_pHi3531Callback)
        g_pHi3531Callback(1, g_pHi3531PrivateData);
    SI9334_RegModify(REG_OUTPUT, OUTPUT_MODE_MASK, OutputMode());
    SI9334_OnSinkPowered();
}

void SI9334_OnSinkPowered(void)
{
    dsRxPoweredUp = 1;
    SI9334_RegModify(REG_OUTPUT, OUTPUT_MODE_MASK, OutputMode());
    // Drops the one-shot request, so the output now waits for the controller's own. The new start
    // tick and the cleared HdcpENstart make HDCP wait the full hold-off again.
    USRX_OutputChange = 0;
    HdcpStartCount = SI9334_GetTickMs();
    HdcpENstart = 0;
}

void SI9334_OnCableUnplugged(void)
{
    hdmiCableConnected = 0;
    Si9334_HPD_Status = 0;
    if (g_pHi3531Callback)
        g_pHi3531Callback(0, g_pHi3531PrivateData);
    // Without this the next plug would keep the old sink's EDID.
    edidDataValid = 0;
    dsRxPoweredUp = 0;
    if (HDCP_Started == 1)
        SI9334_HdcpOff();
    SI9334_TmdsOff();
    SI9334_RegModify(REG_OUTPUT, OUTPUT_MODE_MASK, 0x00);
}

// Mask 0xBC sets bits 3 and 4, clears 2, 5 and 7 and keeps the rest: 0x41 becomes 0x59.
void SI9334_TmdsOff(void)
{
    SI9334_RegModify(REG_OUTPUT, 0xBC, 0x18);
    TmdsOutputOn = 0;
}

// Bit 3, the AV mute in the HDCP part, is not in the mask and stays set: 0x59 becomes 0x49.
// SI9334_HdcpService clears it once the link level reads 0x40, and TurnTmdsOn clears it as well.
void SI9334_TmdsOn(void)
{
    SI9334_RegModify(REG_OUTPUT, 0xB4, 0x00);
    TmdsOutputOn = 1;
}

void SI9334_RestartLink(void)
{
    SI9334_TmdsOff();
    SI9334_HdcpOff();
    SI9334_TmdsOn();
}

void SI9334_ReadSinkEdid(void)
{
    SI9334_LongDelay(10);
    if (edidDataValid)
        return;
    UInt8 u8Saved = 0;
    if (SI9334_RequestDdc(&u8Saved)) {
        SI9334_LongDelay(10);
        SI9334_ReadEdid();
        UInt8 u8Released = SI9334_ReleaseDdc(u8Saved);
        if (!u8Released) {
            SI9334_DelayMs(100);
            u8Released = SI9334_ReleaseDdc(u8Saved);
        }
        ReleaseDDCf = u8Released;
    } else {
        SI9334_RegModify(REG_DDC_PULSE, 0x01, 0x01);
        SI9334_LongDelay(15);
        SI9334_RegModify(REG_DDC_PULSE, 0x01, 0x00);
        // Bounded (and not while stopping): a bus that is never granted
        // would otherwise keep the thread here for good.
        if (g_u32Replugs < SI9334_REPLUG_ATTEMPTS && Running()) {
            // Raised around the nested call so that its own DDC failure counts: depths 0, 1 and 2
            // try again, depth 3 gives up.
            ++g_u32Replugs;
            SI9334_OnCablePlugged();
            --g_u32Replugs;
        }
        EDID_Data[EDID_DATA_HDCP_OK] = 0;
        EDID_Data[EDID_DATA_HDMI_SINK] = 1;
    }
    // Set after a failed read too, so the sink is not asked again until an unplug clears it.
    edidDataValid = 1;
}

// Looks for the grant every 200 ms, so 50 tries take about 10 s. On failure the request bit stays
// set; the mode write in SI9334_OnCablePlugged clears it, as bit 2 is in its mask.
UInt8 SI9334_RequestDdc(UInt8* o_pu8Saved)
{
    UInt8 u8Saved = SI9334_RegRead(REG_OUTPUT);
    *o_pu8Saved = u8Saved;
    SI9334_RegWrite(REG_OUTPUT, u8Saved | OUTPUT_DDC_REQUEST);
    for (UInt32 u32Try = 0; u32Try < SI9334_DDC_TRIES && Running(); ++u32Try) {
        if (SI9334_RegRead(REG_OUTPUT) & OUTPUT_DDC_GRANT) {
            SI9334_RegWrite(REG_OUTPUT, u8Saved | OUTPUT_DDC_REQUEST | OUTPUT_DDC_GRANT);
            return 1;
        }
        SI9334_RegWrite(REG_OUTPUT, u8Saved | OUTPUT_DDC_REQUEST);
        SI9334_LongDelay(2);
    }
    SI9334_RegWrite(REG_OUTPUT, u8Saved | OUTPUT_DDC_REQUEST);
    return 0;
}

// Does not look at SI9334_Enable, so the bus is given back even while the driver stops.
UInt8 SI9334_ReleaseDdc(UInt8 i_u8Saved)
{
    for (UInt32 u32Try = 0; u32Try < SI9334_DDC_TRIES; ++u32Try) {
        SI9334_RegWrite(REG_OUTPUT, i_u8Saved & ~(OUTPUT_DDC_REQUEST | OUTPUT_DDC_GRANT));
        if (!(SI9334_RegRead(REG_OUTPUT) & (OUTPUT_DDC_REQUEST | OUTPUT_DDC_GRANT)))
            return 1;
    }
    return 0;
}

UInt8 SI9334_ReadEdid(void)
{
    for (UInt32 u32Attempt = 0; u32Attempt < SI9334_EDID_ATTEMPTS; ++u32Attempt) {
        // If a transfer stores nothing, byte 126 stays 0xFF, which is above 8 and fails the
        // attempt instead of leaving the last sink's data in use.
        memset(Temp_Array_EDID, 0xFF, sizeof(Temp_Array_EDID));
        if (SI9334_ReadEdidBlocks() == 0) {
            UInt8 u8Hdmi = SI9334_FindHdmiVsdb();
            EDID_Data[EDID_DATA_HDMI_SINK] = u8Hdmi;
            EDID_Data[EDID_DATA_HDCP_OK] = u8Hdmi;
            return 1;
        }
    }
    EDID_Data[EDID_DATA_HDMI_SINK] = 1;
    EDID_Data[EDID_DATA_HDCP_OK] = 0;
    return 0;
}

UInt8 SI9334_ReadEdidBlocks(void)
{
    I2C_ReadBlock(SI9334_DDC_ADDR, 0x00, Temp_Array_EDID, EDID_BLOCK);
    UInt8 u8Extensions = Temp_Array_EDID[EDID_EXTENSION_COUNT];
    if (u8Extensions > EDID_EXTENSIONS_MAX)
        return EDID_TOO_MANY_EXTENSIONS;
    // Byte 126 changes meaning here: from the sink's count to 1 when a CEA block was loaded, else
    // 0. SI9334_FindHdmiVsdb relies on it; a sink with 3 extensions and a CEA block ends with 1.
    Temp_Array_EDID[EDID_EXTENSION_COUNT] = 0;
    if (u8Extensions >= 1) {
        I2C_ReadBlock(SI9334_DDC_ADDR, 0x80, Temp_Array_EDID + EDID_BLOCK, EDID_BLOCK);
        if (Temp_Array_EDID[EDID_BLOCK] == CEA_EXTENSION_TAG)
            Temp_Array_EDID[EDID_EXTENSION_COUNT] = 1;
        // Without a segment pointer only the first extension is reachable;
        // the sink is asked for it once per announced extension.
        for (UInt32 i = 1; i < u8Extensions; ++i)
            I2C_ReadBlock(SI9334_DDC_ADDR, 0x80, Temp_Array_EDID + EDID_BLOCK, EDID_BLOCK);
    }
    static const UInt8 s_au8Header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    memcpy(Temp_Array_EDID, s_au8Header, sizeof(s_au8Header));
    return 0;
}

UInt8 SI9334_FindHdmiVsdb(void)
{
    if (Temp_Array_EDID[EDID_EXTENSION_COUNT] != 1)
        return 0;
    UInt32 u32Detailed = Temp_Array_EDID[CEA_DETAILED_OFFSET];
    if (u32Detailed <= 4)
        return 0;
    // Only the data blocks of the CEA block: offsets below d and below 127,
    // and no IEEE identifier read past the block's end.
    UInt32 u32End = std::min<UInt32>(u32Detailed, EDID_BLOCK - 1);
    for (UInt32 u32Offset = 4; u32Offset < u32End;) {
        const UInt8* pBlock = Temp_Array_EDID + EDID_BLOCK + u32Offset;
        // Tag in bits 7..5, length in bits 4..0: 0x67 is tag 3 with 7 bytes, so the next block
        // starts 8 further on. The added 1 keeps the loop moving on a length of 0.
        UInt8 u8Tag = pBlock[0] >> 5;
        UInt8 u8Length = pBlock[0] & 0x1F;
        if (u8Tag == VSDB_TAG) {
            if (u32Offset + 3 >= EDID_BLOCK)
                break;
            if (pBlock[1] == 0x03 && pBlock[2] == 0x0C && pBlock[3] == 0x00)
                return 1;
        }
        u32Offset += u8Length + 1u;
    }
    return 0;
}

// Order matters: interrupts are masked first, and TMDS is switched on last, after video,
// InfoFrames and audio are set. A DVI sink gets no InfoFrames and muted audio.
void SI9334_EnableOutput(void)
{
    SI9334_RegWrite(REG_INT_ENABLE, 0x00);
    SI9334_SetupVideo(1);
    SI9334_RegModify(REG_POWER, 0x03, 0x00);
    txPowerState = 0;
    if (EDID_Data[EDID_DATA_HDMI_SINK]) {
        memset(g_CommData + 1, 0, 51);
        {
            std::lock_guard<std::recursive_mutex> objGuard(g_objSi9334ModeLock);
            g_CommData[2] = VideoModeDescription[VMD_CODE];
            UInt8 u8Space = VideoModeDescription[VMD_OUTPUT_SPACE];
            g_CommData[5] = (u8Space == 1 || u8Space == 2) ? u8Space : 0;
        }
        SI9334_SendAVIInfoFrame();
        SI9334_SendVendorInfoFrame();
        SI9334_SetupAudio();
    } else {
        SI9334_RegModify(REG_AUDIO_IF, AUDIO_MUTE, AUDIO_MUTE);
    }
    if (HDCP_TxSupports && EDID_Data[EDID_DATA_HDCP_OK]) {
        // Without a valid key selection vector the output stays off.
        if (HDCP_AksvValid) {
            TurnTmdsOn();
            SI9334_RegModify(REG_INT_ENABLE, INT_WITH_HDCP, INT_WITH_HDCP);
        }
    } else {
        TurnTmdsOn();
        SI9334_RegModify(REG_INT_ENABLE, INT_WITHOUT_HDCP, INT_WITHOUT_HDCP);
    }
}

UInt8* SI9334_GetEdidBuffer(void)
{
    return Temp_Array_EDID;
}
