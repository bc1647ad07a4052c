// The object that owns a stream's display path (in the IP decoder its
// controller): the stream writer resets its decoder channel on a size change
// and crops its processing group for the video wall.
#ifndef DECODER_DISPLAYOWNER_H
#define DECODER_DISPLAYOWNER_H

class CVDEC;
class CVPSS;

class CDisplayOwner
{
public:
    virtual ~CDisplayOwner() = default;
    virtual CVDEC* DisplayVDEC() = 0;
    virtual CVPSS* DisplayVPSS() = 0;
};

#endif
