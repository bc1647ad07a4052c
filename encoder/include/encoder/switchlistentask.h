// CSwitchListenTask: what the two switch listeners of an encoder share. Each
// owns a UDP socket bound to 0.0.0.0 on its port and joined to its group,
// an IGMP re-join timer (event 8, first due 60 ms after construction) with
// the membership reporter, and the host name that the messages are matched
// against. CMultiTask (switch messages) and CMultiKivcmd ("switchopt"
// commands) add what they do with a datagram and with a failed set-up.
//
// One run, after taking the events: kill (1) closes the socket and ends the
// task; start (4) sets the socket up and reads the host name; readable
// (0x10), while a socket exists, handles one datagram and re-arms the
// watch; the re-join time-out (8) sends one report and re-arms the timer.
#ifndef ENCODER_SWITCHLISTENTASK_H
#define ENCODER_SWITCHLISTENTASK_H

#include <string>

#include "baselib/igmpreporter.h"
#include "baselib/task.h"
#include "baselib/timeouttask.h"
#include "baselib/udpsocket.h"

class CSwitchListenTask : public CTask
{
public:
    SInt64 Run() override;
    // Creates, binds and joins the socket, arms the re-join timer and the
    // read watch; 0, or -1 after an error log. A socket made before a later
    // step failed stays in m_pUdpSocket.
    SInt32 SetupSocket();
    // Reads the host name from "/etc/hostname" (only read, never created):
    // the text up to a NUL, without its trailing line end. A missing file
    // is logged and leaves the name as it was.
    void ReadHostName();

    const std::string& GetHostName() const { return m_strHostName; }
    UInt16 GetPort() const { return m_u16Port; }

protected:
    CSwitchListenTask(UInt16 i_u16Port, UInt32 i_u32Group);
    ~CSwitchListenTask() override;

    // Unregisters, closes and deletes the socket, if any.
    void CloseSocket();
    // The re-join timer expired: one report, then armed again.
    void Rejoin();
    // Receives and handles one datagram.
    virtual void ProcessReadEvent() = 0;
    // The start event could not set the socket up.
    virtual void OnSetupFailed() = 0;

    // Receives one datagram into o_pBuffer (i_u32Size bytes at most).
    OS_Error Receive(void* o_pBuffer, UInt32 i_u32Size, UInt32* o_pu32Len);

    CUDPSocket* m_pUdpSocket;
    CTimeoutTask m_objTimeoutTask;
    CIGMPReporter m_objIGMPReporter;
    std::string m_strHostName;

private:
    const UInt16 m_u16Port;
    const UInt32 m_u32Group;
};

#endif
