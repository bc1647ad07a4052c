// CMerionParam: the common encoder table without transport choice, small stream and audio.
#ifndef TOOLS_KIVCONFIG_MERIONPARAM_H
#define TOOLS_KIVCONFIG_MERIONPARAM_H

#include "encparam.h"

class CMerionParam : public CEncParam
{
public:
    void BuildParamTree() override;
};

#endif
