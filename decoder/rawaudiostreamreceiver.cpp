/*
 * Splits the audio payload of each accepted datagram into a left and a right plane of 16-bit
 * samples and hands them on. InputData tries the frame information header first and the older
 * layouts second; the reader that accepts fills a packet record whose payload points into the
 * caller's buffer. ToPlanes then reorders that payload in place, and the planes go to the mixer
 * board or, wrapped in a frame built on the stack, to the stream writer. The last sequence number
 * and the scratch vector carry over between packets.
 */
#include "rawaudiostreamreceiver.h"

#include <cstring>

#include "baselib/devicetypes.h"
#include "baselib/globals.h"
#include "baselib/logger.h"

#include "common/avframe.h"
#include "common/frameinfoheader.h"
#include "common/rawpacketheader.h"

#include "decoder/avstreamwriter.h"

#include "handleraudiomixer.h"
#include "rawpacket.h"

namespace {

UInt32 SampleRateOf(UInt8 i_u8Code)
{
    // A result of 0 stands for a code without a rate; replacing it keeps 0 Hz from reaching the
    // writer.
    const UInt32 u32Rate = FrameInfoSampleRate(i_u8Code);
    if (u32Rate != 0)
        return u32Rate;
    LOG_ERROR("decode audio packet, sample rate<%d> err, set 480000", static_cast<int>(i_u8Code));
    return CRawAudioStreamReceiver::DEFAULT_SAMPLE_RATE;
}

} // namespace

CRawAudioStreamReceiver::CRawAudioStreamReceiver() : m_u16LastAudioSeq(0) {}

Bool CRawAudioStreamReceiver::ParseFrameInfoHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawAudioPacket* io_pstPacket)
{
    // The length is tested before any byte is read. A refusal here or below leaves io_pstPacket
    // untouched, so the defaults set by InputData still hold when ParseRawFrameHeader takes over.
    if (i_u32Len < FRAME_INFO_HEADER_LEN || i_pData[0] != FRAME_INFO_VERSION)
        return FALSE;
    // Checked before the rest of the header is judged.
    CheckPacketSequence("audio", &m_u16LastAudioSeq, GetBE16(i_pData + FRAME_INFO_OFF_SEQ));
    const UInt32 u32HeaderLen = RawFrameInfoHeaderLen(i_pData, i_u32Len);
    if (u32HeaderLen == 0)
        return FALSE;
    io_pstPacket->u64PTS = GetBE64(i_pData + FRAME_INFO_OFF_PTS);
    io_pstPacket->u8Flags = i_pData[FRAME_INFO_OFF_AUDIO_LAYOUT];
    io_pstPacket->u32SampleRate = SampleRateOf(i_pData[FRAME_INFO_OFF_RATE_CODE]);
    io_pstPacket->pu8Payload = i_pData + u32HeaderLen;
    // Cannot wrap below zero: RawFrameInfoHeaderLen gives 0 for a header longer than the datagram.
    io_pstPacket->u32PayloadLen = i_u32Len - u32HeaderLen;
    return TRUE;
}

Bool CRawAudioStreamReceiver::ParseRawFrameHeader(UInt8* i_pData, UInt32 i_u32Len, T_RawAudioPacket* io_pstPacket)
{
    if (i_u32Len < 4)
        return FALSE;
    // Neither layout read here sets u8Flags, so it stays 0 and ToPlanes leaves the payload as it
    // came.
    if (!HasRawPacketMagic(i_pData, i_u32Len)) {
        io_pstPacket->u32SampleRate = GetBE32(i_pData);
        io_pstPacket->pu8Payload = i_pData + 4;
        io_pstPacket->u32PayloadLen = i_u32Len - 4;
        return TRUE;
    }
    if (i_u32Len < RAW_AUDIO_HEADER_LEN_NO_PTS)
        return FALSE;
    const Bool bPts = GetBE16(i_pData + RAW_PACKET_OFF_TYPE) != RAW_PACKET_TYPE_NO_PTS;
    const UInt32 u32HeaderLen = bPts ? RAW_AUDIO_HEADER_LEN : RAW_AUDIO_HEADER_LEN_NO_PTS;
    if (i_u32Len < u32HeaderLen)
        return FALSE;
    // Comes after both length tests, so a truncated datagram does not move the last sequence.
    CheckPacketSequence("audio", &m_u16LastAudioSeq, GetBE16(i_pData + RAW_PACKET_OFF_SEQ));
    io_pstPacket->u32SampleRate = GetBE32(i_pData + RAW_AUDIO_OFF_SAMPLE_RATE);
    if (bPts)
        io_pstPacket->u64PTS = GetBE64(i_pData + RAW_AUDIO_OFF_PTS);
    io_pstPacket->pu8Payload = i_pData + u32HeaderLen;
    io_pstPacket->u32PayloadLen = i_u32Len - u32HeaderLen;
    return TRUE;
}

void CRawAudioStreamReceiver::ToPlanes(UInt8* io_pu8Data, UInt32 i_u32Len, UInt8 i_u8Flags,
                                       std::vector<UInt8>& io_vecTemp)
{
    const Bool bSwap = (i_u8Flags & RAW_AUDIO_BIG_ENDIAN) != 0;
    if (i_u8Flags & RAW_AUDIO_INTERLEAVED) {
        const UInt32 u32Pairs = i_u32Len / 4;
        if (io_vecTemp.size() < i_u32Len)
            io_vecTemp.resize(i_u32Len);
        UInt8* pu8Left = io_vecTemp.data();
        UInt8* pu8Right = pu8Left + i_u32Len / 2;
        // Source offsets of the byte written first and second: with the swap, a sample 12 34 is
        // stored as 34 12.
        const UInt32 u32Lo = bSwap ? 1 : 0;
        const UInt32 u32Hi = bSwap ? 0 : 1;
        // Eight bytes L0 R0 L1 R1 give two pairs and a right plane at offset 4. Pair 1 is read
        // from bytes 4-7; its left sample lands at 2-3, its right one at 6-7. Writing straight
        // into io_pu8Data would overwrite samples not yet read.
        for (UInt32 i = 0; i < u32Pairs; ++i) {
            const UInt8* pu8Pair = io_pu8Data + 4 * i;
            pu8Left[2 * i] = pu8Pair[u32Lo];
            pu8Left[2 * i + 1] = pu8Pair[u32Hi];
            pu8Right[2 * i] = pu8Pair[2 + u32Lo];
            pu8Right[2 * i + 1] = pu8Pair[2 + u32Hi];
        }
        std::memcpy(io_pu8Data, io_vecTemp.data(), i_u32Len);
    } else if (bSwap) {
        for (UInt32 i = 0; i + 1 < i_u32Len; i += 2) {
            const UInt8 u8Byte = io_pu8Data[i];
            io_pu8Data[i] = io_pu8Data[i + 1];
            io_pu8Data[i + 1] = u8Byte;
        }
    }
}

void CRawAudioStreamReceiver::InputData(UInt8* i_pData, UInt32 i_u32Len)
{
    if (i_pData == nullptr)
        return;
    T_RawAudioPacket stPacket;
    std::memset(&stPacket, 0, sizeof(stPacket));
    stPacket.u32SampleRate = DEFAULT_SAMPLE_RATE;
    if (!ParseFrameInfoHeader(i_pData, i_u32Len, &stPacket) && !ParseRawFrameHeader(i_pData, i_u32Len, &stPacket))
        return;
    // Whole left/right sample pairs only: a stray tail byte would shift the
    // right plane off its samples.
    const UInt32 u32Len = stPacket.u32PayloadLen & ~3u;
    // A payload of 1443 bytes is cut to 1440, which makes two planes of 720 bytes; one below 4
    // bytes becomes 0 and is dropped.
    if (u32Len == 0)
        return;
    ToPlanes(stPacket.pu8Payload, u32Len, stPacket.u8Flags, m_vecTemp);
    UInt8* pu8Left = stPacket.pu8Payload;
    UInt8* pu8Right = stPacket.pu8Payload + u32Len / 2;

    if (g_eTXDeviceType == TX_DEVICE_MIXER) {
        SendHandlerMixerAudio(m_pAudioMixer, pu8Left, pu8Right, u32Len / 2);
        return;
    }
    if (m_pStreamWriter == nullptr)
        return;
    // The frame and both planes are borrowed: stFrame ends with this call and the planes lie in
    // the caller's datagram.
    AUDIO_FRAME_S stFrame;
    std::memset(&stFrame, 0, sizeof(stFrame));
    stFrame.enBitwidth = AUDIO_BIT_WIDTH_16;
    stFrame.enSoundmode = AUDIO_SOUND_MODE_STEREO;
    stFrame.pVirAddr[0] = pu8Left;
    stFrame.pVirAddr[1] = pu8Right;
    stFrame.u32Len = u32Len / 2;
    T_AudioFrm stFrm;
    std::memset(&stFrm, 0, sizeof(stFrm));
    stFrm.u32OwnKind = AUDIO_FRM_OWNS_FRAME;
    stFrm.pstFrame = &stFrame;
    stFrm.u32SampleRate = stPacket.u32SampleRate;
    m_pStreamWriter->WriteAudioStream(&stFrm, nullptr);
}
