// CTXParam: transmitter (encoder) models. The models with an input matrix
// share one table that differs per model only in a few points, given as a
// T_MatrixModel.
#ifndef TOOLS_KIVCONFIG_TXPARAM_H
#define TOOLS_KIVCONFIG_TXPARAM_H

#include <vector>

#include "param.h"

class CTXParam : public CParam
{
public:
    struct T_MatrixModel {
        std::vector<const char*> vecColumns; // matrix columns (inputs)
        UInt32 u32HdcpInputs;                // per-input HDCP settings ("HDMI1"...), 0 for none
        SInt32 s32HdcpMinBrdVer;             // they exist only on boards of a later version
        Bool bSingleHdcp;                    // one "Input HDCP support" setting in "Video"
        UInt32 u32StandbyEvents;             // events of the standby time-out
    };

protected:
    void BuildMatrixTable(const T_MatrixModel& i_stModel);

    // Rows that several encoder tables hold.
    static const T_ParamDef s_stHdmiOutputTiming; // "Output Timing" / "Output timing"
    static const T_ParamDef s_astPreOut[2];       // "Audio" / "Pre-out": mute, level
};

#endif
