// The single-output decoder models: their only setting is the output timing.
#ifndef TOOLS_KIVCONFIG_DECODERMODELS_H
#define TOOLS_KIVCONFIG_DECODERMODELS_H

#include "rxparam.h"

class CUlvarnParam : public CRXParam
{
public:
    void BuildParamTree() override { BuildOutputTimingTable(); }
};

class CUlveskParam : public CRXParam
{
public:
    void BuildParamTree() override { BuildOutputTimingTable(); }
};

#endif
