// Program map section (a PMT PID of the PAT, table_id 2): PCR_PID, the
// program descriptors and the elementary streams with their descriptors.
#ifndef TSLIB_TSPSIPMS_H
#define TSLIB_TSPSIPMS_H

#include <vector>

#include "tsdescriptoravcvideo.h"
#include "tsdescriptorca.h"
#include "tsdescriptorvbr.h"
#include "tspsibase.h"

// One descriptor of a loop. u8Decoded tells whether tRecord holds the
// decoded tag 9, 40 or 154; other tags keep pointer, size and tag only.
typedef struct {
    const UInt8* pDescriptor;
    UInt32 u32Size; // descriptor_length + 2
    UInt32 u32Tag;
    UInt8 u8Decoded;
    T_TSDescRecord tRecord;
} T_TSRawDescInfo;

typedef struct {
    UInt8 u8StreamType;
    UInt32 u32StreamKind;
    UInt16 u16PIDWord; // '111' and the 13-bit elementary_PID
    UInt16 u16ESInfoLengthWord;
    std::vector<T_TSRawDescInfo> vecDescriptors;
} T_TSRawStream;

typedef struct {
    T_TSRawSection tSection;
    UInt16 u16PCRPIDWord;
    UInt16 u16ProgramInfoLengthWord;
    std::vector<T_TSRawDescInfo> vecProgramDescriptors;
    std::vector<T_TSRawStream> vecStreams;
} T_TSRawPMT;

class CTSPSIPMS : public CTSPSIBase
{
public:
    CTSPSIPMS() : CTSPSIBase(2) {}

    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

    static UInt32 GetStreamKind(UInt8 i_u8StreamType);
    // Splits a descriptor loop. A loop whose descriptors do not add up to its
    // length is logged and gives no descriptors (the table stays valid).
    UInt32 GetDescriptorInfo(const UInt8* i_pLoop, UInt32 i_u32Length, std::vector<T_TSRawDescInfo>* o_pvecInfo);

    // CA_PID of the last CA descriptor of the last PMT, 0 when it had none.
    UInt16 CAPID() const { return m_u16CAPID; }

private:
    T_TSRawPMT m_tPMT;
    UInt16 m_u16CAPID = 0;
    CTSDescriptorCA m_objCA;
    CTSDescriptorAVCVideo m_objAVC;
    CTSDescriptorVBR m_objVBR;
};

#endif
