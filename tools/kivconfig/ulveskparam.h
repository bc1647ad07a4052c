// CUlveskParam: a single-output decoder; its only setting is the output timing.
#ifndef KIVCONFIG_ULVESKPARAM_H
#define KIVCONFIG_ULVESKPARAM_H

#include "rxparam.h"

class CUlveskParam : public CRXParam {
public:
    void BuildParamTree() override { BuildOutputTimingTable(); }
};

#endif
