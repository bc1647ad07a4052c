// The manufacture-record driver against the board's EEPROM model on the
// simulated bus 0, and the chip's states as simctl sets them.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extdrv_eeprom/eeprom_manu.h"

#include "boardfile.h"
#include "deviceregistry.h"
#include "eeprommodel.h"
#include "i2cbus.h"
#include "tempdevicefd.h"
#include "testselect.h"

namespace {
// At start-up of a run of this source's tests only (testselect.h).
const int s_s32NoBoard = kivtest::SourceSelected(__FILE__) ? unsetenv("KIV_BOARD") : 0;

// The buffers one record read fills, with the sizes the driver's header sets. They start zeroed,
// so a field the driver does not touch reads as an empty string.
struct T_Read {
    char szBoard[EEPROM_BOARDNAME_SIZE] = {};
    char szVersion[EEPROM_VERSION_SIZE] = {};
    char szDate[EEPROM_DATE_SIZE] = {};
    UInt16 u16Serial = 0;
    char szMac0[EEPROM_MACTEXT_SIZE] = {};
    char szMac1[EEPROM_MACTEXT_SIZE] = {};
};

// A temporary file that the board takes for "/dev/i2c-0", as the driver's
// caller would have opened the bus.
class Eeprom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 0 is also unsetenv's success value, so this stops the test only if the variable could
        // not be removed.
        ASSERT_EQ(s_s32NoBoard, 0);
        m_s32Fd = m_objDev.Open("/dev/i2c-0");
        ASSERT_GE(m_s32Fd, 0);
        // The board, the chip and the bus are shared by all tests of the process, so each one
        // starts from a cleared board. The record is programmed after that, and the journal and
        // faults are emptied last so that a test sees only its own transfers and errors.
        CBoardFile::Instance().Clear();
        m_objChip.Program(CEepromModel::DefaultRecord());
        m_objBus.Journal().Clear();
        m_objBus.Faults().Clear();
    }
    void TearDown() override { m_objDev.Close(); }
    // With i_bMac1 false the driver gets a null pointer for the second MAC, its way of being told
    // that the caller does not want it.
    int ReadRecord(T_Read& o_stRead, bool i_bMac1 = true)
    {
        return eeprom_read_manu_info(m_s32Fd, EEPROM_MANU_SLAVE, o_stRead.szBoard, o_stRead.szVersion, o_stRead.szDate,
                                     &o_stRead.u16Serial, o_stRead.szMac0, i_bMac1 ? o_stRead.szMac1 : nullptr);
    }

    CTempDeviceFd m_objDev;
    int m_s32Fd = -1;
    CI2cBus& m_objBus = CI2cBus::Instance(0);
    CEepromModel& m_objChip = CEepromModel::Instance();
};

TEST_F(Eeprom, RecordWrittenIsReadBackWithTheStoredForms)
{
    // 20-character name, serial beyond 16 bits, upper-case MAC text.
    ASSERT_EQ(eeprom_write_manu_info(m_s32Fd, EEPROM_MANU_SLAVE, "ABCDEFGHIJKLMNOPQRST", "V2.10", "2026121499", "70000",
                                     "00:11:22:33:44:55", "AA:BB:CC:DD:EE:F0"),
              0);
    // One two-byte transfer per byte, at increasing offsets.
    auto vecEntries = m_objBus.Journal().Entries();
    // The record is 46 bytes long, offsets 0 to 45, and 45 is the 2d in the last entry.
    ASSERT_EQ(vecEntries.size(), size_t(EEPROM_MANU_LEN));
    EXPECT_EQ(vecEntries[0], "0x57 W 00 55");
    EXPECT_EQ(vecEntries[45], "0x57 W 2d f0");

    T_Read stRead;
    ASSERT_EQ(ReadRecord(stRead), 0);
    // The 20-character name is cut to 15, as the sixteenth byte of the field, chip offset 19, is
    // kept for the terminator. The version is cut to 4 characters and the date to 8.
    EXPECT_STREQ(stRead.szBoard, "ABCDEFGHIJKLMNO");
    EXPECT_EQ(m_objChip.Get(19), 0); // the terminator is stored
    EXPECT_STREQ(stRead.szVersion, "V2.1");
    EXPECT_STREQ(stRead.szDate, "20261214");
    // The serial is stored in 16 bits, so 70000 wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(stRead.u16Serial, 4464);
    EXPECT_STREQ(stRead.szMac0, "00:11:22:33:44:55");
    EXPECT_STREQ(stRead.szMac1, "aa:bb:cc:dd:ee:f0");
    // The read is one transfer: offset 0 written, 46 bytes read.
    EXPECT_EQ(m_objBus.Journal().Entries().back().rfind("0x57 W 00 | 0x57 R 46 = 55 aa 33 cc", 0), 0u);
}

TEST_F(Eeprom, ShortFieldsAreZeroPaddedAndMac1IsOptional)
{
    ASSERT_EQ(eeprom_write_manu_info(m_s32Fd, EEPROM_MANU_SLAVE, "B", "V1", "2026", "7", "2:0:0:0:0:1", nullptr), 0);
    // A null second MAC shortens the write to the first 40 bytes, so the bytes behind them are not
    // sent at all.
    EXPECT_EQ(m_objBus.Journal().Entries().size(), size_t(EEPROM_MANU_LEN_ONE_MAC));
    // Bytes 40..45 keep the factory's second MAC.
    CEepromModel::T_ManuRecord stDefault = CEepromModel::DefaultRecord();
    for (UInt32 i = 0; i < 6; ++i)
        EXPECT_EQ(m_objChip.Get(40 + i), stDefault.au8Mac1[i]) << i;
    T_Read stRead;
    ASSERT_EQ(ReadRecord(stRead, false), 0);
    EXPECT_STREQ(stRead.szVersion, "V1");
    // The version field starts at offset 20, so "V1" fills 20 and 21, and 22 is the first padding
    // byte. Without the padding, characters of the longer factory version would show through.
    EXPECT_EQ(m_objChip.Get(22), 0);
    EXPECT_STREQ(stRead.szDate, "2026");
    EXPECT_EQ(stRead.u16Serial, 7);
    // One-digit groups are accepted on writing; reading gives two digits for each.
    EXPECT_STREQ(stRead.szMac0, "02:00:00:00:00:01");
    EXPECT_STREQ(stRead.szMac1, ""); // not asked for, not touched
}

TEST_F(Eeprom, MacTextThatDoesNotParseWritesNothing)
{
    // Too few groups, a group that is not hex, too many groups, and no text. Each is tried as the
    // first MAC and then as the second behind a valid first one, so both must be parsed before the
    // first byte is sent.
    for (const char* pszMac : {"00:11:22:33:44", "zz:11:22:33:44:55", "00:11:22:33:44:55:66", ""}) {
        EXPECT_EQ(eeprom_write_manu_info(m_s32Fd, EEPROM_MANU_SLAVE, "B", "V1", "20261214", "1", pszMac, nullptr), -1)
            << pszMac;
        EXPECT_EQ(
            eeprom_write_manu_info(m_s32Fd, EEPROM_MANU_SLAVE, "B", "V1", "20261214", "1", "02:00:00:00:00:01", pszMac),
            -1)
            << pszMac;
    }
    EXPECT_TRUE(m_objBus.Journal().Entries().empty());
}

TEST_F(Eeprom, FailedTransferIsRetried)
{
    // The first two transfers fail and the third succeeds. The driver counts its retries from 0
    // and prints them on standard output, which is why that stream is captured.
    m_objBus.Faults().FailNth("RDWR", EREMOTEIO, 1, "0x57");
    m_objBus.Faults().FailNth("RDWR", EREMOTEIO, 2, "0x57");
    testing::internal::CaptureStdout();
    T_Read stRead;
    ASSERT_EQ(ReadRecord(stRead), 0);
    std::string strOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(strOut, "retry read times 0!\nretry read times 1!\n");
    EXPECT_STREQ(stRead.szBoard, CEepromModel::DefaultRecord().strBoardName.c_str());
    EXPECT_STREQ(stRead.szMac1, "02:4b:49:56:00:02");
}

TEST_F(Eeprom, UnreadableRecordEndsTheProcess)
{
    m_objChip.Blank();
    // The driver calls exit here instead of returning, so each read runs in a child process. A
    // blank chip does answer, and its bytes are all 0xff, so the magic number is what refuses it.
    EXPECT_EXIT(
        {
            T_Read stRead;
            ReadRecord(stRead);
        },
        testing::ExitedWithCode(1), "magic number invalid!0xffffffff");
    // Now the transfer itself fails, so there is no magic number to look at and the message is a
    // different one.
    m_objChip.SetPresent(false);
    EXPECT_EXIT(
        {
            T_Read stRead;
            ReadRecord(stRead);
        },
        testing::ExitedWithCode(1), "eeprom_read failed");
    m_objBus.Faults().FailAlways("RDWR", EIO, "0x57");
    EXPECT_EXIT(eeprom_write_manu_info_v2(m_s32Fd, EEPROM_MANU_SLAVE, "P"), testing::ExitedWithCode(1),
                "eeprom_write failed");
}

TEST_F(Eeprom, PrefixRecordRoundTripAndChecks)
{
    // Unlike the first record, a missing or invalid second record gives -1 and the process goes
    // on.
    char szPrefix[EEPROM_PREFIX_SIZE] = {};
    // A factory record 1 with no record 2 behind it.
    EXPECT_EQ(eeprom_read_manu_info_v2(m_s32Fd, EEPROM_MANU_SLAVE, szPrefix), -1);

    // The prefix is cut like the board name: 15 characters and a terminator.
    ASSERT_EQ(eeprom_write_manu_info_v2(m_s32Fd, EEPROM_MANU_SLAVE, "KIV-PREFIX-NAME-TOO-LONG"), 0);
    EXPECT_EQ(m_objChip.Get(EEPROM_MANU2_OFFSET), 0x55);
    ASSERT_EQ(eeprom_read_manu_info_v2(m_s32Fd, EEPROM_MANU_SLAVE, szPrefix), 0);
    EXPECT_STREQ(szPrefix, "KIV-PREFIX-NAME");

    // Byte 3 of the second record is its version. The magic number in front stays valid, so the
    // read gets as far as the version check.
    m_objChip.Set(EEPROM_MANU2_OFFSET + 3, 0x01);
    testing::internal::CaptureStderr();
    EXPECT_EQ(eeprom_read_manu_info_v2(m_s32Fd, EEPROM_MANU_SLAVE, szPrefix), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "version number2 invalid!0x1\n");

    // Both records through the combined calls; a refused record 2 is no success.
    T_Read stRead;
    // The first record is intact, but the result of the combined read has to cover both.
    EXPECT_EQ(eeprom_read_manu_info_all(m_s32Fd, EEPROM_MANU_SLAVE, stRead.szBoard, stRead.szVersion, stRead.szDate,
                                        &stRead.u16Serial, stRead.szMac0, stRead.szMac1, szPrefix),
              -1);
    // Writing the second record again also restores the version byte changed above, so the next
    // read succeeds.
    ASSERT_EQ(eeprom_write_manu_info_all(m_s32Fd, EEPROM_MANU_SLAVE, "B", "V1", "20261214", "9", "02:00:00:00:00:09",
                                         nullptr, "PFX"),
              0);
    EXPECT_EQ(eeprom_read_manu_info_all(m_s32Fd, EEPROM_MANU_SLAVE, stRead.szBoard, stRead.szVersion, stRead.szDate,
                                        &stRead.u16Serial, stRead.szMac0, stRead.szMac1, szPrefix),
              0);
    EXPECT_STREQ(szPrefix, "PFX");
    EXPECT_EQ(stRead.u16Serial, 9);
    // A refused MAC is the combined write's result; neither record is written.
    m_objBus.Journal().Clear();
    // The MAC has only five groups. The prefix is valid but must not be written on its own.
    EXPECT_EQ(eeprom_write_manu_info_all(m_s32Fd, EEPROM_MANU_SLAVE, "B", "V1", "20261214", "9", "02:00:00:00:00",
                                         nullptr, "PFX"),
              -1);
    EXPECT_TRUE(m_objBus.Journal().Entries().empty());
    // The caller's descriptor is still open after every refusal.
    EXPECT_NE(fcntl(m_s32Fd, F_GETFD), -1);
}

// A valid address has bit 0 of its first byte clear and is not all zero. 01:00:5e:00:00:01 and
// ff:ff:ff:ff:ff:ff fail on that bit, while 00:00:00:00:00:01 passes because one non-zero byte is
// enough.
TEST(EepromMac, StationAddressCheck)
{
    const struct {
        UInt8 au8Mac[6];
        Bool bValid;
    } astCases[] = {
        {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, TRUE},  {{0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, TRUE},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, TRUE},  {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, FALSE},
        {{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01}, FALSE}, {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, FALSE},
    };
    for (const auto& c : astCases)
        EXPECT_EQ(eeprom_macaddress_check(c.au8Mac), c.bValid) << int(c.au8Mac[0]) << " " << int(c.au8Mac[5]);
}

// simctl's states, seen by the driver in this process through the shared board file.
TEST(EepromSimctl, StatesSetFromOutside)
{
    // mkdtemp writes the final name into this array, so it cannot be a pointer to a literal.
    char szDir[] = "/tmp/kiveepromboard.XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    std::string strBoard = std::string(szDir) + "/board";
    // KIV_BOARD is set for the one command only, so this process's environment is not changed. The
    // result is the exit status, or -1 if the command could not be started or did not exit
    // normally: a status of -1 does not pass WIFEXITED.
    auto Simctl = [&](const std::string& i_strArgs, std::string* o_pstrOut = nullptr) {
        std::string strCmd = "KIV_BOARD='" + strBoard + "' " SIMCTL_PATH " eeprom " + i_strArgs + " 2>&1";
        FILE* pPipe = popen(strCmd.c_str(), "r");
        std::string strOut;
        char szBuf[512];
        size_t n;
        while (pPipe && (n = fread(szBuf, 1, sizeof(szBuf), pPipe)) > 0)
            strOut.append(szBuf, n);
        int s32Status = pPipe ? pclose(pPipe) : -1;
        if (o_pstrOut)
            *o_pstrOut = strOut;
        return WIFEXITED(s32Status) ? WEXITSTATUS(s32Status) : -1;
    };
    std::string strOut;
    ASSERT_EQ(Simctl("show", &strOut), 0) << strOut;
    EXPECT_NE(strOut.find("state present\nboard KIV-HI3531-MB\n"), std::string::npos) << strOut;
    ASSERT_EQ(Simctl("set-valid Tornex-B V3.1 20261130 65535 02:aa:bb:cc:dd:ee"), 0);
    {
        // The board is opened by path as a separate object, apart from the process-wide instance.
        // It has to be shared, or the changes simctl makes would not be seen here. The bus and the
        // chip refer to it, so it is declared first and destroyed last.
        CBoardFile objBoard(strBoard.c_str());
        ASSERT_TRUE(objBoard.IsShared());
        CI2cBus objBus(objBoard, 0);
        CEepromModel objChip(objBoard, objBus, CEepromModel::ADDR);
        CEepromModel::T_ManuRecord stRecord;
        ASSERT_TRUE(objChip.Decode(stRecord));
        EXPECT_EQ(stRecord.strBoardName, "Tornex-B");
        EXPECT_EQ(stRecord.u16Serial, 65535);
        EXPECT_EQ(stRecord.au8Mac0[5], 0xee);
        // set-valid was given one MAC only, so the second is stored as zeros.
        EXPECT_EQ(stRecord.au8Mac1[0], 0x00);

        ASSERT_EQ(Simctl("blank"), 0);
        // Decode refuses the record but still reports the magic number it found. A blank chip is
        // still present on the bus; being absent is a state of its own.
        UInt32 u32Magic = 0;
        EXPECT_FALSE(objChip.Decode(stRecord, &u32Magic));
        EXPECT_EQ(u32Magic, 0xFFFFFFFFu);
        EXPECT_TRUE(objChip.IsPresent());

        ASSERT_EQ(Simctl("absent"), 0);
        EXPECT_FALSE(objChip.IsPresent());
        ASSERT_EQ(Simctl("show", &strOut), 0);
        // Removing the chip does not change its bytes, so the blank contents are still reported.
        EXPECT_NE(strOut.find("state absent\nno record (magic 0xffffffff)\n"), std::string::npos) << strOut;
        // Without arguments set-valid puts back the default record and also makes the chip present
        // again.
        ASSERT_EQ(Simctl("set-valid"), 0);
        EXPECT_TRUE(objChip.IsPresent());
        ASSERT_TRUE(objChip.Decode(stRecord));
        EXPECT_EQ(stRecord.strBoardName, "KIV-HI3531-MB");
    }
    // A serial above 65535, a MAC that is too short, missing arguments and an unknown command all
    // end with exit status 2.
    for (const char* pszBad :
         {"set-valid B V1 20261214 70000 02:00:00:00:00:01", "set-valid B V1 20261214 1 02:00", "set-valid B", "wipe"})
        EXPECT_EQ(Simctl(pszBad), 2) << pszBad;
    // The board object went out of scope above. The file has to go before the directory, as rmdir
    // removes only an empty one.
    unlink(strBoard.c_str());
    rmdir(szDir);
}
} // namespace
