// Video input wrapper.
#ifndef MPP_VI_H
#define MPP_VI_H

#include "mpp.h"

// Input layout of the board: only the last two values are read, the number
// of input channel pairs placed in memory zones and the channel step
// between them (also the channel of the encoder-recorder's second input).
typedef struct {
    SInt32 s32ViDevCnt;
    SInt32 s32ViDevInterval;
    SInt32 s32ViChnPairCnt;
    SInt32 s32ViChnInterval;
} T_ViParam;

extern T_ViParam g_stViParam;

class CVI : public CMPP
{
public:
    // Places the input channels in the memory zones: for each pair k,
    // channels k × step and k × step + 16, in the zone of k's parity.
    static Bool SetMemConfig();
};

#endif
