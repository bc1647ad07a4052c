#include "vencsynthetic.h"

namespace {
const HI_U32 SPS_BYTES = 12;
const HI_U32 PPS_BYTES = 8;
const HI_U32 SEI_BYTES = 16;
const HI_U32 START_CODE_BYTES = 4;

// A NAL unit of i_u32Bytes bytes in all (at least start code and header);
// the body counts up from the frame number, skipping zero.
T_CodedUnit Unit(HI_U32 i_u32Type, HI_U32 i_u32Bytes, HI_U32 i_u32Frame)
{
    T_CodedUnit stUnit;
    stUnit.u32Type = i_u32Type;
    stUnit.vecData = {0, 0, 0, 1, static_cast<HI_U8>(0x60 | i_u32Type)};
    for (HI_U32 i = START_CODE_BYTES + 1; i < i_u32Bytes; ++i)
        stUnit.vecData.push_back(static_cast<HI_U8>(1 + (i_u32Frame + i) % 255));
    return stUnit;
}
} // namespace

void MakeSyntheticFrame(const T_VencSynthetic& i_stSynth, PAYLOAD_TYPE_E i_eType, HI_U32 i_u32Frame, bool i_bKey,
                        std::vector<T_CodedUnit>* o_pvecUnits)
{
    o_pvecUnits->clear();
    if (i_eType == PT_MJPEG) {
        // Start and end of image around a body without markers.
        T_CodedUnit stPic;
        stPic.u32Type = JPEGE_PACK_PIC;
        stPic.vecData = {0xFF, 0xD8};
        for (HI_U32 i = 4; i < i_stSynth.u32IdrBytes; ++i)
            stPic.vecData.push_back(static_cast<HI_U8>(1 + (i_u32Frame + i) % 250));
        stPic.vecData.push_back(0xFF);
        stPic.vecData.push_back(0xD9);
        o_pvecUnits->push_back(std::move(stPic));
        return;
    }
    if (!i_bKey) {
        o_pvecUnits->push_back(Unit(H264E_NALU_PSLICE, i_stSynth.u32PBytes, i_u32Frame));
        return;
    }
    o_pvecUnits->push_back(Unit(H264E_NALU_SPS, SPS_BYTES, i_u32Frame));
    o_pvecUnits->push_back(Unit(H264E_NALU_PPS, PPS_BYTES, i_u32Frame));
    if (i_stSynth.bSei)
        o_pvecUnits->push_back(Unit(H264E_NALU_SEI, SEI_BYTES, i_u32Frame));
    o_pvecUnits->push_back(Unit(H264E_NALU_ISLICE, i_stSynth.u32IdrBytes, i_u32Frame));
}
