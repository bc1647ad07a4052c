// CLumbraParam: the matrix table with five inputs; HDCP on the four HDMI inputs from board version 3 on.
#ifndef KIVCONFIG_LUMBRAPARAM_H
#define KIVCONFIG_LUMBRAPARAM_H

#include "txparam.h"

class CLumbraParam : public CTXParam {
public:
    void BuildParamTree() override;
};

#endif
