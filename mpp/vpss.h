// Video processing group wrapper.
#ifndef MPP_VPSS_H
#define MPP_VPSS_H

#include "mpp.h"

class CVPSS : public CMPP
{
public:
    enum { VPSS_GROUP_COUNT = 32 };

    // Places groups 0 to 31 in the memory zones by the group's parity.
    static Bool SetMemConfig();
};

#endif
