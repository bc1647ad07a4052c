// The CEC controller driver "/dev/cec" of the decoders' HDMI chip: it takes
// two requests without an argument, 0xAAAA (one-touch play) and 0x5555
// (standby), and refuses any other with EINVAL. Each request is journaled
// ("CEC one touch play") and noted on the board (CHdmiSink::NoteCec, bus
// "dev"); failure injection uses the call name "ioctl" and the request as
// key ("0xaaaa").
#ifndef PLATFORM_BOARD_CECMODEL_H
#define PLATFORM_BOARD_CECMODEL_H

#include "calljournal.h"
#include "devicemodel.h"
#include "faultinjector.h"

class CCecModel : public IDeviceModel
{
public:
    static const unsigned long REQ_ONE_TOUCH_PLAY = 0xAAAA;
    static const unsigned long REQ_STANDBY = 0x5555;

    static CCecModel& Instance();

    int Ioctl(int i_s32Fd, unsigned long i_u32Request, void* io_pArg) override;

    CCallJournal& Journal() { return m_objJournal; }
    CFaultInjector& Faults() { return m_objFaults; }

private:
    CCecModel() = default;
    CCallJournal m_objJournal;
    CFaultInjector m_objFaults;
};

#endif
