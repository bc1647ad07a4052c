// The IP decoder's build of the stream writer's two program-dependent
// steps, installed at start-up with CAVStreamWriter::SetHooks:
// - a new stream size goes to the decoder controller's window logic (the
//   window's decoder reset, its crop, the display frame rate), and the
//   controller's own decoder and the wall-tile crop ("crop_param") are left
//   alone in overlay mode ("vw_overlay" not starting with n or N);
// - a lost stream shows no picture from the writer: the controller owns
//   the no-source picture.
// A writer whose display owner is not a CDecoder gets the generic steps.
#ifndef IPDECODER_DECODER_WRITER_H
#define IPDECODER_DECODER_WRITER_H

#include "decoder/streamwriterhooks.h"

class COskerinWriterHooks : public CStreamWriterHooks
{
public:
    void ResetDisplay(CAVStreamWriter& io_objWriter, const T_VideoFrm& i_stFrm) override;
    void ApplyCrop(CAVStreamWriter& io_objWriter) override;
    void ShowNoSource(CAVStreamWriter& io_objWriter) override;

    static bool OverlayOn();
};

extern COskerinWriterHooks g_objOskerinWriterHooks;

#endif
