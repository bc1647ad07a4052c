// COskerinParam: the multi-window IP decoder with five outputs.
#ifndef KIVCONFIG_OSKERINPARAM_H
#define KIVCONFIG_OSKERINPARAM_H

#include "rxparam.h"

class COskerinParam : public CRXParam {
public:
    void BuildParamTree() override;
};

#endif
