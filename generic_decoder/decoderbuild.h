// What the generic decoder's start-up installs into the reception pipeline
// and the stream writer, where its build of them differs from the modules'
// own behaviour:
//   - the output HDCP of the EP91A1K follows the flag of every frame
//     information header the video handlers parse (a protected source
//     switches it off);
//   - a pipeline asked for its no-source picture puts it on its group with
//     HDCP on;
//   - a stream given up after its time-outs leaves the no-source picture
//     cropped to this decoder's wall tile, with HDCP on;
//   - the live crop refuses "crop_param" values above 15.
// The second build (no live crop) drops the crop of the live picture
// instead, so a stream that starts or resumes after the no-source picture
// fills the screen again.
#ifndef GENERIC_DECODER_DECODERBUILD_H
#define GENERIC_DECODER_DECODERBUILD_H

#include <functional>

#include "baselib/ostypes.h"

#include "decoder/streamwriterhooks.h"

class CDecoderWriterHooks : public CStreamWriterHooks
{
public:
    // i_fnNoSourceCrop: crops the controller's group to its tile of the
    // no-source picture (may be empty).
    CDecoderWriterHooks(std::function<void()> i_fnNoSourceCrop, Bool i_bNoCrop)
        : m_fnNoSourceCrop(std::move(i_fnNoSourceCrop)), m_bNoCrop(i_bNoCrop)
    {
    }
    void ApplyCrop(CAVStreamWriter& io_objWriter) override;
    void ShowNoSource(CAVStreamWriter& io_objWriter) override;

private:
    std::function<void()> m_fnNoSourceCrop;
    Bool m_bNoCrop;
};

enum { DECODER_CROP_VALUE_MAX = 15 };

// The flag hook of the video handlers: a protected source switches the
// output HDCP off, any other on (the EP91A1K writes only on a change).
void DecoderFollowHdcpFlag(Bool i_bProtected);
// The pipeline's own no-source picture: the full-size one for a pipeline
// with an audio-output pair, else the 704 x 576 one, with HDCP on.
void DecoderPipelineNoSource(SInt32 i_s32Group, Bool i_bAudioPair);

// Installs all of the above; called once at start-up before any pipeline
// runs. i_fnNoSourceCrop: the controller's no-source crop; i_bNoCrop
// selects the second build's writer.
void InstallDecoderBuild(std::function<void()> i_fnNoSourceCrop, Bool i_bNoCrop);

#endif
