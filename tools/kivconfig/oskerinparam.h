// COskerinParam: the multi-window IP decoder with five outputs.
#ifndef TOOLS_KIVCONFIG_OSKERINPARAM_H
#define TOOLS_KIVCONFIG_OSKERINPARAM_H

#include "rxparam.h"

class COskerinParam : public CRXParam
{
public:
    void BuildParamTree() override;
};

#endif
