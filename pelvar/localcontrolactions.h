// What the local control vocabulary does in the encoder-recorder: requests
// to the capture and encode controller, the plug detector, the TS recorder
// and the USB detector it is given, the front end, the audio codecs, the
// parameter file and the per-input HDCP lines. The program's own set works
// on the global objects (ProgramControlActions); a test builds one over its
// own controller and detector.
#ifndef PELVAR_LOCALCONTROLACTIONS_H
#define PELVAR_LOCALCONTROLACTIONS_H

#include "localcontrol.h"

class CEncoder7844;
class CPlugDetect;
class CTSRecord;
class CUsbDetect;

class CProgramControlActions : public CControlActions
{
public:
    CProgramControlActions(CEncoder7844* i_pEncoder, CPlugDetect* i_pPlugDetect, CTSRecord* i_pRecord,
                           CUsbDetect* i_pUsbDetect);

    Bool ReloadParam(const char* i_pszKey) override;
    void AdjustFrontEnd() override;
    void SendSinkCec(SInt32 i_s32Command) override;
    void RequestReselect() override;
    void RequestHdmiReoutput() override;
    void RequestMjpegSet() override;
    void SetPlayControl(UInt32 i_u32Request) override;
    void ShowRecordLine() override;
    void HideWorkModeInfo() override;
    void ButtonSelect() override;
    void SetPlugDetectEnable(Bool i_bEnable) override;
    void AdjustAudio() override;
    void ApplyHDCPSettings() override;
    Bool IsDiskMounted() override;
    UInt32 GetDiskSpace() override;
    Bool StartRecord() override;
    void StopRecord() override;

private:
    CEncoder7844* m_pEncoder;
    CPlugDetect* m_pPlugDetect;
    CTSRecord* m_pRecord;
    CUsbDetect* m_pUsbDetect;
};

// Re-reads the eight "hdcp_enable_*" keys and sets each input's HDCP GPIO
// line (0 enables HDCP), writing only the lines that must change.
void ApplyHDCPSettings();

#endif
