// The lite encoder's parameter defaults where they differ from the table's:
// the input unknown until detected, and a preview stream of 5 frames a
// second with a picture group of 5.
#ifndef ENCODER_L_ENCODERLITEPARAMDEFAULTS_H
#define ENCODER_L_ENCODERLITEPARAMDEFAULTS_H

#include "baselib/paramtable.h"

inline constexpr T_ParamDefault ENCODERLITE_PARAM_DEFAULTS[] = {{"source_select", "unknown"},
                                                                {"source_select_audio", "unknown"},
                                                                {"preview_venc_gop", "5"},
                                                                {"preview_venc_target_framerate", "5"},
                                                                {nullptr, nullptr}};

#endif
