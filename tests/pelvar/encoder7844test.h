// The capture and encode controller's test program: the fixtures its
// topics share (each case on a fresh controller, Encoder7844Builds under
// both builds, Encoder7844Hdcp under the HDCP build alone) and the readings
// several topics make.
#ifndef TESTS_PELVAR_ENCODER7844TEST_H
#define TESTS_PELVAR_ENCODER7844TEST_H

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "baselib/mutexguard.h"

#include "adv7844model.h"
#include "audiocardmixer.h"
#include "boardtestutil.h"
#include "encodertestutil.h"
#include "inputdetect.h"
#include "logcapture.h"
#include "mpi_reg.h"
#include "pngfile.h"
#include "ptyuart.h"
#include "registerchipmodel.h"
#include "registerspace.h"
#include "udptap.h"

inline constexpr uint32_t HD_GROUP = 0xE0123456; // 224.18.52.86: video group of MAC 02:00:00:12:34:56
inline const char* const HD_TEXT = "224.18.52.86";
inline const char* const PRE_TEXT = "224.34.52.86";

inline std::string FileStamp(const char* i_pszPath)
{
    struct stat st;
    if (stat(i_pszPath, &st) != 0)
        return "";
    return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

inline UInt32 ReadReg(UInt32 i_u32Addr)
{
    UInt32 u32Value = 0;
    EXPECT_EQ(HI_MPI_SYS_GetReg(i_u32Addr, &u32Value), 0);
    return u32Value;
}

class Encoder7844 : public CEncoderTest
{
};

// The countdown values the controller drew ("Standby within N seconds"),
// in the order drawn.
inline std::vector<int> CountdownValues(const CLogCapture& i_objLog)
{
    const std::string strMark = "standby time line <Standby within ";
    std::vector<int> vecValues;
    for (const CLogCapture::Line& l : i_objLog.Lines()) {
        const size_t n = l.strText.find(strMark);
        if (n != std::string::npos)
            vecValues.push_back(atoi(l.strText.c_str() + n + strMark.size()));
    }
    return vecValues;
}

// The sink's RS-232 commands in the standby test, three bytes each.
inline const std::string SINK_ON("\xAA\x01\x00", 3);
inline const std::string SINK_STANDBY("\xAA\x01\xFF", 3);

// Whole commands, power-on and standby in turn from a power-on: the sink never
// gets the same command twice in a row. (A controller held up past the
// time-out on a loaded machine sees no picture for that long: the sink goes
// to standby and is woken again at the next pass, in that order.)
inline bool SinkCommandsAlternate(const std::string& i_strLine)
{
    if (i_strLine.size() % 3 != 0)
        return false;
    for (size_t i = 0; i < i_strLine.size(); i += 3) {
        if (i_strLine.compare(i, 3, (i / 3) % 2 == 0 ? SINK_ON : SINK_STANDBY) != 0)
            return false;
    }
    return true;
}

class Encoder7844Builds : public CEncoderBuildsTest
{
protected:
    // Sends a datagram of our own to the notice port: the next notice is
    // that one exactly when the controller sent none before it.
    static void ExpectNoNotice(CPortNotices& io_objNotices)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(1235);
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const char szMark[] = "kiv-mark";
        EXPECT_EQ(sendto(fd, szMark, strlen(szMark), 0, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)),
                  ssize_t(strlen(szMark)));
        close(fd);
        EXPECT_EQ(io_objNotices.Next(), szMark);
    }
};

class Encoder7844Hdcp : public CEncoderTest
{
protected:
    E_ENCREC_BUILD Build() const override { return E_ENCREC_BUILD_HDCP; }
};

#endif
