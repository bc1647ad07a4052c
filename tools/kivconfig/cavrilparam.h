// CCavrilParam: the matrix table with two inputs and a single input HDCP setting.
#ifndef KIVCONFIG_CAVRILPARAM_H
#define KIVCONFIG_CAVRILPARAM_H

#include "txparam.h"

class CCavrilParam : public CTXParam {
public:
    void BuildParamTree() override;
};

#endif
