// Program association section (PID 0, table_id 0).
#ifndef TSLIB_TSPSIPAS_H
#define TSLIB_TSPSIPAS_H

#include <vector>

#include "tspsibase.h"

typedef struct {
    UInt16 u16ProgramNumber;
    UInt16 u16PIDWord; // '111' and the 13-bit PID
} T_TSRawProgram;

typedef struct {
    T_TSRawSection tSection;
    std::vector<T_TSRawProgram> vecPrograms; // every entry, program 0 too
} T_TSRawPAT;

class CTSPSIPAS : public CTSPSIBase
{
public:
    CTSPSIPAS() : CTSPSIBase(0) {}

    UInt32 Parse(const UInt8* i_pData, UInt32 i_u32Length, T_TSBaseResult* o_pResult) override;

    // PID of program_number 0 in the last PAT, 0 when it had none.
    UInt16 NetworkPID() const { return m_u16NetworkPID; }

private:
    T_TSRawPAT m_tPAT;
    UInt16 m_u16NetworkPID = 0;
};

#endif
