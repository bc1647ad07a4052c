// Shared by the SI9334 driver tests: the sinks they plug (EDIDs built with
// CEdidBuilder) and readings of the transmitter's side of the I2C journal.
#ifndef TESTS_IPDECODER_SI9334TESTUTIL_H
#define TESTS_IPDECODER_SI9334TESTUTIL_H

#include <cstdlib>
#include <string>
#include <vector>

#include "boardtestutil.h"
#include "edidbuilder.h"
#include "i2cbus.h"

// HDMI vendor-specific data block (IEEE 00-0C-03, physical address 1.0.0.0).
inline std::vector<UInt8> HdmiVsdb()
{
    return {0x65, 0x03, 0x0C, 0x00, 0x10, 0x00};
}

// A TV preferring 1080p 60: VIC 16 native in the video block, a detailed
// 1920x1080 timing first; with the HDMI block unless it is a DVI monitor.
inline std::vector<UInt8> TvEdid(bool i_bHdmi = true)
{
    std::vector<std::vector<UInt8>> vecBlocks = {{0x42, 0x90, 0x04}};
    if (i_bHdmi)
        vecBlocks.push_back(HdmiVsdb());
    return CEdidBuilder().Detailed(0, 14850, 1920, 280, 1080, 45).Cea(3, 0x70, vecBlocks).Bytes();
}

// The file of an EDID for "simctl hdmi plug 1".
inline std::string EdidFile(const std::string& i_strName, const std::vector<UInt8>& i_vecEdid)
{
    std::string strPath = "/var/tmpfs/" + i_strName + ".bin";
    return WriteBytesFile(strPath, i_vecEdid) ? strPath : "";
}

inline int Simctl(const std::string& i_strArgs, std::string* o_pstrOut = nullptr)
{
    return RunSimctl(getenv("KIV_BOARD"), i_strArgs, o_pstrOut);
}

// The journal's writes of the given TPI registers ("1a 59" for 0x1A := 0x59),
// reads and the register-pointer part of read-modify-writes left out.
inline std::vector<std::string> TpiWrites(const std::vector<std::string>& i_vecRegs)
{
    std::vector<std::string> vecOut;
    for (const std::string& strEntry : CI2cBus::Instance(0).Journal().EntriesStartingWith("0x39 W ")) {
        std::string strRest = strEntry.substr(7);
        if (strRest.size() != 5)
            continue;
        for (const std::string& strReg : i_vecRegs)
            if (strRest.compare(0, 2, strReg) == 0)
                vecOut.push_back(strRest);
    }
    return vecOut;
}

#endif
