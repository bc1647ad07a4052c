// CEncParam: the common table of the IP encoder models: H.264 big and small
// streams, the MJPEG stream and the pure audio stream.
#ifndef TOOLS_KIVCONFIG_ENCPARAM_H
#define TOOLS_KIVCONFIG_ENCPARAM_H

#include "txparam.h"

class CEncParam : public CTXParam
{
public:
    void BuildParamTree() override;
};

#endif
