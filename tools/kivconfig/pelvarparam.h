// CPelvarParam: the encoder-recorder with ten inputs; per-input HDCP from board version 4 on.
#ifndef KIVCONFIG_PELVARPARAM_H
#define KIVCONFIG_PELVARPARAM_H

#include "txparam.h"

class CPelvarParam : public CTXParam {
public:
    void BuildParamTree() override;
};

#endif
