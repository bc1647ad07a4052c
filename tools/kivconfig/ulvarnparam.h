// CUlvarnParam: a single-output decoder; its only setting is the output timing.
#ifndef KIVCONFIG_ULVARNPARAM_H
#define KIVCONFIG_ULVARNPARAM_H

#include "rxparam.h"

class CUlvarnParam : public CRXParam {
public:
    void BuildParamTree() override { BuildOutputTimingTable(); }
};

#endif
