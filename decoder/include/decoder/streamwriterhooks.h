// The two points where the programs' builds of the stream writer differ: the
// display side of a new stream size and the no-source picture after a lost
// stream. A program installs its hooks at start-up
// (CAVStreamWriter::SetHooks); this default is the generic behaviour.
#ifndef DECODER_STREAMWRITERHOOKS_H
#define DECODER_STREAMWRITERHOOKS_H

#include "common/avframe.h"

class CAVStreamWriter;

class CStreamWriterHooks
{
public:
    virtual ~CStreamWriterHooks() = default;
    // A frame of a new size is about to be shown and the writer has a
    // display owner: resets the owner's decoder channel ("VDEC RESET.").
    virtual void ResetDisplay(CAVStreamWriter& io_objWriter, const T_VideoFrm& i_stFrm);
    // The new size is taken: applies "crop_param" when the decoder device
    // type is 0 or 3.
    virtual void ApplyCrop(CAVStreamWriter& io_objWriter);
    // The stream stayed away for ten time-outs: shows the no-source
    // picture on the writer's group.
    virtual void ShowNoSource(CAVStreamWriter& io_objWriter);

    static CStreamWriterHooks s_objDefault;
};

#endif
