// The encoder-recorder's parameter defaults where they differ from the
// table's: the record build keeps the table as written, the HDCP build
// starts on its one HDMI input.
#ifndef PELVAR_ENCRECPARAMDEFAULTS_H
#define PELVAR_ENCRECPARAMDEFAULTS_H

#include "baselib/paramtable.h"

inline constexpr T_ParamDefault ENCREC_PARAM_DEFAULTS[] = {{nullptr, nullptr}};
inline constexpr T_ParamDefault ENCREC_HDCP_PARAM_DEFAULTS[] = {
    {"source_select", "HDMI"}, {"source_select_audio", "HDMI"}, {nullptr, nullptr}};

#endif
