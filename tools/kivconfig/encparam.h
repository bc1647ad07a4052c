// CEncParam: the common table of the IP encoder models: H.264 big and small
// streams, the MJPEG stream and the pure audio stream.
#ifndef KIVCONFIG_ENCPARAM_H
#define KIVCONFIG_ENCPARAM_H

#include "txparam.h"

class CEncParam : public CTXParam {
public:
    void BuildParamTree() override;
};

#endif
