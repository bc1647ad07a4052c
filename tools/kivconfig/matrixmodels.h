// The encoder models with an input matrix. They differ only in their matrix
// row (inputs, per-input or single HDCP setting, standby events), kept in
// one table in matrixmodels.cpp.
#ifndef TOOLS_KIVCONFIG_MATRIXMODELS_H
#define TOOLS_KIVCONFIG_MATRIXMODELS_H

#include "txparam.h"

// The encoder-recorder with ten inputs; per-input HDCP from board version 4 on.
class CPelvarParam : public CTXParam
{
public:
    void BuildParamTree() override;
};

// Five inputs; HDCP on the four HDMI inputs from board version 3 on.
class CLumbraParam : public CTXParam
{
public:
    void BuildParamTree() override;
};

// Two inputs and a single input HDCP setting.
class CCavrilParam : public CTXParam
{
public:
    void BuildParamTree() override;
};

// Builds exactly the CLumbraParam table. No host name selects it: "Merodane"
// hosts match the "Merodan" model first. Kept as the model table defines it.
class CMerodaneParam : public CLumbraParam
{
};

#endif
