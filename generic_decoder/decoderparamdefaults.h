// The generic decoder's parameter defaults where they differ from the
// table's (both builds): no source until one is chosen, and the audio held
// back 200 ms for lip sync.
#ifndef GENERIC_DECODER_DECODERPARAMDEFAULTS_H
#define GENERIC_DECODER_DECODERPARAMDEFAULTS_H

#include "baselib/paramtable.h"

inline constexpr T_ParamDefault DECODER_PARAM_DEFAULTS[] = {
    {"source_select", "NULL"}, {"source_select_audio", "NULL"}, {"lipsync_audio_delay", "200"}, {nullptr, nullptr}};

#endif
