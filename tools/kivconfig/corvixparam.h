// CCorvixParam: the common encoder table plus stream destinations, input HDCP, pre-out audio,
// source choice and output timing.
#ifndef KIVCONFIG_CORVIXPARAM_H
#define KIVCONFIG_CORVIXPARAM_H

#include "encparam.h"

class CCorvixParam : public CEncParam {
public:
    void BuildParamTree() override;
};

#endif
