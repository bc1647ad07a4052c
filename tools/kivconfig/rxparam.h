// CRXParam: receiver (decoder) models. The single-output decoders share one
// table with just the output timing.
#ifndef TOOLS_KIVCONFIG_RXPARAM_H
#define TOOLS_KIVCONFIG_RXPARAM_H

#include "param.h"

class CRXParam : public CParam
{
protected:
    void BuildOutputTimingTable();
};

#endif
