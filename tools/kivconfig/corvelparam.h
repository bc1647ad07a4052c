// CCorvelParam: the common encoder table; its small stream runs at 1 to 5 frames per second.
#ifndef TOOLS_KIVCONFIG_CORVELPARAM_H
#define TOOLS_KIVCONFIG_CORVELPARAM_H

#include "encparam.h"

class CCorvelParam : public CEncParam
{
public:
    void BuildParamTree() override;
};

#endif
