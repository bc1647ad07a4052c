// CCorvixParam: the common encoder table plus stream destinations, input HDCP, pre-out audio,
// source choice and output timing.
#ifndef TOOLS_KIVCONFIG_CORVIXPARAM_H
#define TOOLS_KIVCONFIG_CORVIXPARAM_H

#include "encparam.h"

class CCorvixParam : public CEncParam
{
public:
    void BuildParamTree() override;
};

#endif
