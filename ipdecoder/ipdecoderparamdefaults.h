// The IP decoder's parameter defaults where they differ from the table's:
// no source until one is chosen.
#ifndef IPDECODER_IPDECODERPARAMDEFAULTS_H
#define IPDECODER_IPDECODERPARAMDEFAULTS_H

#include "baselib/paramtable.h"

inline constexpr T_ParamDefault IPDECODER_PARAM_DEFAULTS[] = {
    {"source_select", "NULL"}, {"source_select_audio", "NULL"}, {nullptr, nullptr}};

#endif
