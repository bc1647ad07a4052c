// The ADV7441 driver against the chip model of a lite encoder board over
// "/dev/i2c-0". Runs in its own appliance host (board kind "encoderlite");
// simctl and edid-decode look at the same board from other processes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "mpp/edid.h"

#include "adv7441testutil.h"
#include "boardfile.h"
#include "boardtestutil.h"
#include "i2cbus.h"
#include "mediavi.h"
#include "registerspace.h"
#include "sandboxbustest.h"
#include "signalinputs.h"

namespace {
using namespace adv7441test;

// Drives adv7441_write_bytes with small hand-made tables and compares the bus journal: the address
// remap per chip number, the two ways a table ends, and the retry limit of one row.
TEST_F(Adv7441, TableWriterRemapsRetriesAndStops)
{
    // Rows are {8-bit address, offset, value}, and a row of three 0xff ends the table. The journal
    // shows 7-bit addresses, so 0x6a appears as 0x35 and 0xa0 as 0x50.
    const unsigned char aTable[] = {0x6a, 0x01, 0x08, 0xa0, 0x05, 0x12, 0xff, 0xff, 0xff};
    // Chip numbers 0 and 1 reach the first chip, 2 and 3 the second, whose HDMI map answers one
    // 7-bit address lower (0x34 for 0x35). The 0xa0 row is not remapped: it goes to 0x50 for all
    // four numbers.
    struct {
        unsigned u32Chip;
        const char* pszHdmi;
    } const astChips[] = {{0, "0x35 W 01 08"}, {1, "0x35 W 01 08"}, {2, "0x34 W 01 08"}, {3, "0x34 W 01 08"}};
    for (const auto& c : astChips) {
        SCOPED_TRACE(c.u32Chip);
        // The journal is emptied for each chip number because the check compares the whole list of
        // writes, order and count included.
        m_objBus.Journal().Clear();
        EXPECT_GE(adv7441_write_bytes(m_s32Fd, c.u32Chip, aTable), 0);
        EXPECT_EQ(Writes(), (std::vector<std::string>{c.pszHdmi, "0x50 W 05 12"}));
    }

    // No terminator: 254 rows and no more.
    std::vector<unsigned char> vecLong;
    // 300 rows, more than the writer's limit. The offset is the row index cut to a byte, so the
    // journal tells how far the writer got. The row with offset 0xff is no terminator, since its
    // address is 0x46.
    for (int i = 0; i < 300; ++i)
        vecLong.insert(vecLong.end(), {0x46, (unsigned char)i, 0x00});
    m_objBus.Journal().Clear();
    EXPECT_GE(adv7441_write_bytes(m_s32Fd, 0, vecLong.data()), 0);
    EXPECT_EQ(Writes().size(), 254u);
    // Rows 0 to 253 go out, so the last offset is 253 = 0xfd; address 0x46 shows as 0x23.
    EXPECT_EQ(Writes().back(), "0x23 W fd 00");

    // Six failures of one row, then success: the table goes on.
    const unsigned char aTwo[] = {0x6a, 0x01, 0x08, 0x42, 0x05, 0x02, 0xff, 0xff, 0xff};
    m_objBus.Journal().Clear();
    // Faults are planned for transfers 1 to 6 to 0x34, the address chip 3 gets for the table's
    // 0x6a. The seventh attempt at the same row goes through.
    for (uint32_t n = 1; n <= 6; ++n)
        m_objBus.Faults().FailNth("RDWR", EREMOTEIO, n, "0x34");
    EXPECT_GE(adv7441_write_bytes(m_s32Fd, 3, aTwo), 0);
    std::vector<std::string> vecWrites = Writes();
    // Failed attempts are in the journal too: 6 failures, the first row's success and the second
    // row make 8. The second row's 0x42 becomes 0x20 on the second chip instead of 0x21.
    ASSERT_EQ(vecWrites.size(), 8u);
    EXPECT_EQ(
        std::count_if(vecWrites.begin(), vecWrites.end(), [](const std::string& e) { return Contains(e, "FAIL"); }), 6);
    EXPECT_EQ(vecWrites[6], "0x34 W 01 08");
    EXPECT_EQ(vecWrites[7], "0x20 W 05 02");

    // Seven failures end the table with the failure and its text.
    m_objBus.Journal().Clear();
    // With a lasting fault a row gets seven attempts, the first and six retries, and then the
    // writer gives up.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x34");
    int s32Ret = 0;
    std::string strErr = Stderr([&] { s32Ret = adv7441_write_bytes(m_s32Fd, 3, aTwo); });
    EXPECT_LT(s32Ret, 0);
    // The message names the address as the table has it, 0x6a, although the bus saw 0x34 for chip
    // 3. The errno text follows the colon directly, which requires errno to survive until the
    // message is built.
    EXPECT_TRUE(Contains(strErr, "adv7441 write byte failed addr=0x6a offset=0x1:" + std::string(strerror(EREMOTEIO))))
        << strErr;
    EXPECT_EQ(Count(strErr, "ioctl i2c write failed:"), 7u);
    EXPECT_EQ(Writes().size(), 7u); // the second row never went out
}

// Each set-up writer against its rows as the chip's set-up lists them.
TEST_F(Adv7441, SetUpWritersSendTheirRows)
{
    // Expected rows are written as address:offset=value in hex, with the 8-bit addresses of the
    // tables; Journal() turns them into journal entries. The port row 6a:00 is left out because
    // its value depends on the port argument, so the cases append it.
    const std::string strHdmi = "6a:01=08 6a:01=68 66:70=00 66:71=01 66:72=a1 6a:01=08 42:04=57 46:41=b1 46:62=00 "
                                "46:66=00 46:6a=00 46:6d=00 46:70=00 46:73=00 42:03=0c 42:05=05 42:06=0a 42:1d=40 "
                                "42:3c=a8 42:6b=d3 42:f4=15";
    // The HDMI rows plus three more: 66:73=00 before the other 66 rows, 42:47=0a, and a closing
    // 6a:01=88. The port row again comes last and is added by the cases.
    const std::string strDvi = "6a:01=08 6a:01=68 66:73=00 66:70=00 66:71=01 66:72=a1 6a:01=08 42:04=57 46:41=b1 "
                               "46:62=00 46:66=00 46:6a=00 46:6d=00 46:70=00 46:73=00 42:03=0c 42:05=05 42:06=0a "
                               "42:1d=40 42:3c=a8 42:47=0a 42:6b=d3 42:f4=15 6a:01=88";
    // Register 42:3c is written twice, first ad and later a8, so the order of the rows decides
    // what the chip ends up with.
    const std::string strCvbs = "42:00=0e 42:03=00 42:3c=ad 42:04=47 42:17=41 42:1d=40 42:31=10 42:34=01 42:35=22 "
                                "42:37=a1 42:3a=07 42:3c=a8 42:47=0a 42:e5=24 42:e6=11 42:e8=64 42:e9=15 42:f3=0f";
    // One writer call with the rows it must send. bAlternate is true where the call names chip 2
    // or 3, and then the same rows are expected at the second chip's addresses.
    struct T_Case {
        const char* pszWhat;
        std::function<int(int)> fnCall;
        std::string strRows;
        bool bAlternate;
    };
    // Some cases pin down what an argument means: adv7441_select_edid writes 06 for 1 but 00 for
    // 2, so a nonzero value is not enough to switch it on, and the port number goes unchanged into
    // 6a:00.
    const T_Case aCases[] = {
        {"reset", [](int fd) { return adv7441_reset(fd, 0); }, "42:0f=80", false},
        {"reset, second chip", [](int fd) { return adv7441_reset(fd, 2); }, "42:0f=80", true},
        {"vga", [](int fd) { return adv7441_vga_init(fd, 0); }, "42:03=0c 42:05=02 42:06=07 42:1d=40", false},
        {"ypbpr", [](int fd) { return adv7441_ypbpr_init(fd, 3); }, "42:03=0c 42:05=01 42:06=0b 42:1d=40 42:8e=00",
         true},
        {"cvbs", [](int fd) { return adv7441_cvbs_init(fd, 0); }, strCvbs, false},
        {"hdmi audio", [](int fd) { return adv7441_hdmi_audio_init(fd, 0); }, "42:05=05 6a:5a=01 6a:10=3f", false},
        {"hdmi port A", [](int fd) { return adv7441_video_hmdi_init(fd, 0); }, strHdmi + " 6a:00=00", false},
        {"hdmi port B", [](int fd) { return adv7441_video_hmdi_init(fd, 1); }, strHdmi + " 6a:00=01", false},
        {"dvi", [](int fd) { return Adv7441VideoDviInit(fd, 1); }, strDvi + " 6a:00=01", false},
        {"input init: dvi", [](int fd) { return adv7441_input_init(fd, 0, ADV7441_INPUT_DVI); }, strDvi + " 6a:00=00",
         false},
        {"input init: vga", [](int fd) { return adv7441_input_init(fd, 0, ADV7441_INPUT_VGA); },
         "42:03=0c 42:05=02 42:06=07 42:1d=40", false},
        {"select edid on", [](int fd) { return adv7441_select_edid(fd, 0, 1); }, "66:73=06", false},
        {"select edid 2", [](int fd) { return adv7441_select_edid(fd, 0, 2); }, "66:73=00", false},
        {"select edid, second chip", [](int fd) { return adv7441_select_edid(fd, 2, 1); }, "66:73=06", true},
        {"register 0x5a", [](int fd) { return adv7441_hdmi_reg5a_set(fd, 1); }, "6a:5a=01", false},
        {"fpga interrupt", [](int fd) { return adv7441_fpga_int_init(fd); }, "84:06=f7", false},
        {"interrupt clear", [](int fd) { return adv7441_hdmi_int_clear(fd, 3); }, "46:42=ff", true},
        {"interrupt enable", [](int fd) { return adv7441_hdmi_int_enable(fd, 0); }, "46:40=d1 46:44=ff", false},
    };
    for (const T_Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        m_objBus.Journal().Clear();
        EXPECT_GE(c.fnCall(m_s32Fd), 0);
        // The whole list is compared, so a missing, extra or swapped row fails the case, as does a
        // retry.
        EXPECT_EQ(Writes(), Journal(c.strRows, c.bAlternate));
    }
    // Input types without a set-up write nothing.
    m_objBus.Journal().Clear();
    // These types have names but no set-up, or lie outside the range. The call must report -1
    // without touching the bus.
    for (int s32Type : {int(ADV7441_INPUT_HDBT), int(ADV7441_INPUT_SDI), int(ADV7441_INPUT_TOTAL), -1})
        EXPECT_EQ(adv7441_input_init(m_s32Fd, 0, s32Type), -1);
    EXPECT_TRUE(Writes().empty());
}

// Covers what the driver prints: the input names, and the text of each failing step while one
// address of the chip is made to fail. Faults stay in force until cleared, so their order below
// matters.
TEST_F(Adv7441, SetUpFailuresAndTexts)
{
    // The verbose set-up names the input on standard output; unknown types print nothing.
    const struct {
        // The numbers are the driver's input types. The DVI line ends in a bare newline while the
        // others end in carriage return and newline, and the comparison is exact.
        int s32Type;
        const char* pszLine;
    } astTypes[] = {{0, "adv7441 ypbpr init !\r\n"},
                    {1, "adv7441 hdmi init !\r\n"},
                    {3, "adv7441 cvbs init !\r\n"},
                    {5, "adv7441 vga init !\r\n"},
                    {6, "adv7441 dvi init !\n"},
                    {2, ""},
                    {4, ""}};
    for (const auto& t : astTypes) {
        testing::internal::CaptureStdout();
        // The verbose call returns 1 for the types without a set-up too, where adv7441_input_init
        // returns -1. Its result therefore does not tell whether anything was set up.
        EXPECT_EQ(adv7441_input_init_verbose(m_s32Fd, 0, t.s32Type), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), t.pszLine);
    }
    // 7, the count of types, has a name of its own; values past it or below 0 give "UNKNOWN"
    // instead of reading outside the names.
    const struct {
        int s32Type;
        const char* pszName;
    } astNames[] = {{0, "YPbPr"}, {1, "HDMI"}, {2, "HDBT"},       {3, "CVBS"},    {4, "SDI"},
                    {5, "VGA"},   {6, "DVI"},  {7, "TYPE_TOTAL"}, {8, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& n : astNames)
        EXPECT_STREQ(adv7441_input_string(n.s32Type), n.pszName);

    // The step that fails names itself, and nothing after it is written.
    const std::string strErrno = strerror(EREMOTEIO);
    // 0x33 is the 7-bit form of 0x66. The HDMI set-up sends two 6a rows first, and those still
    // succeed, so the failure falls in a later step.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x33");
    m_objBus.Journal().Clear();
    int s32Ret = 0;
    std::string strErr = Stderr([&] { s32Ret = adv7441_video_hmdi_init(m_s32Fd, 0); });
    EXPECT_LT(s32Ret, 0);
    EXPECT_TRUE(Contains(strErr, "adv7441 init hdmi step 3 failed!:" + strErrno)) << strErr;
    // The port row is the last one of a complete set-up. If it ended the journal here, the driver
    // would have carried on after the failed step.
    EXPECT_FALSE(Contains(Writes().back(), "0x35 W 00"));
    strErr = Stderr([&] { s32Ret = adv7441_select_edid(m_s32Fd, 0, 1); });
    EXPECT_LT(s32Ret, 0);
    // Selecting the EDID writes to 0x66 as well and goes through the same retries: seven attempts
    // give seven low-level messages, followed by one from the call itself.
    EXPECT_EQ(Count(strErr, "ioctl i2c write failed:"), 7u);
    EXPECT_TRUE(Contains(strErr, "adv7441 select edid error:[" + strErrno + "]\n")) << strErr;
    m_objBus.Faults().Clear();

    // Now the HDMI map fails (0x6a as 0x35). The HDMI set-up's very first row goes there, so this
    // time it reports step 1 instead of step 3.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x35");
    // Each call reaches the HDMI map at a different point. The audio set-up gets its 42:05 row out
    // first, and the HDCP enable already fails on reading the register it is about to change,
    // hence "read" in its text.
    const struct {
        const char* pszWhat;
        std::function<int(int)> fnCall;
        std::string strText;
    } astTexts[] = {
        {"port select", [](int fd) { return adv7441_video_hmdi_init(fd, 0); }, "adv7441 init hdmi step 1 failed!:"},
        {"dvi", [](int fd) { return Adv7441VideoDviInit(fd, 0); }, "adv7441 init dvi failed!:["},
        {"audio", [](int fd) { return adv7441_hdmi_audio_init(fd, 0); }, "adv7441 hdmi audio init failed:"},
        {"hdcp enable", [](int fd) { return adv7441_hdcp_enable_set(fd, 0, 1); },
         "read adv7441 hdmi hdcp enable status failed:"},
        {"hdcp status",
         [](int fd) {
             int s = 0;
             return adv7441_hdcp_status_get(fd, 0, &s);
         },
         "adv7441 hdmi int mode failed:"},
    };
    for (const auto& t : astTexts) {
        SCOPED_TRACE(t.pszWhat);
        strErr = Stderr([&] { s32Ret = t.fnCall(m_s32Fd); });
        EXPECT_LT(s32Ret, 0);
        // The errno text must follow the call's own text without a gap, so the strings in the
        // table end exactly where it begins, with the bracket where there is one.
        EXPECT_TRUE(Contains(strErr, t.strText + strErrno)) << strErr;
    }
    // 0x21 is the main map, 0x42 in the tables. The VGA and composite set-ups write nothing but
    // main map rows, so they need a fault of their own.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x21");
    strErr = Stderr([&] { s32Ret = adv7441_vga_init(m_s32Fd, 0); });
    EXPECT_TRUE(Contains(strErr, "adv7441 vga init failed:[" + strErrno + "]\n")) << strErr;
    strErr = Stderr([&] { s32Ret = adv7441_cvbs_init(m_s32Fd, 0); });
    EXPECT_TRUE(Contains(strErr, "adv7441 cvbs init failed:" + strErrno + "\n")) << strErr;
}

// One EDID table of the driver with what two independent readers must find in it: the edid-decode
// tool and the media layer's ParseEDID.
struct T_EdidCase {
    const char* pszName;
    const unsigned char* pTable;
    // A digital table has a second block of 128 bytes and must show the shared extension entries;
    // an analog one is a single block, with the rest of the table zero.
    bool bDigital;
    int s32PreferredClock; // Hz
    // Pieces of edid-decode's output, looked for anywhere in the text. Spacing has to match the
    // tool's columns exactly.
    std::vector<std::string> vecShown;
};

// Loads each table through the driver, reads it back from the chip model byte by byte, then has
// the stored copy decoded by edid-decode and the table itself by ParseEDID.
TEST_F(Adv7441, EdidTablesLoadAndDecode)
{
    // Found in all five tables, digital or analog.
    const std::vector<std::string> vecCommon = {"Manufacturer: KIV", "DTD 1:  1920x1080",
                                                "Display Product Name: 'Switch'"};
    // Added for the digital tables only, since these entries come from the extension block.
    const std::vector<std::string> vecCea = {"Revision: 3",
                                             "Basic audio support",
                                             "Supports YCbCr 4:4:4",
                                             "Supports YCbCr 4:2:2",
                                             "VIC   2:",
                                             "VIC   4:",
                                             "VIC  17:",
                                             "VIC  31:",
                                             "Source physical address: 1.0.0.0",
                                             "DTD 3:   720x480",
                                             "DTD 7:  1920x1080i  50.000000 Hz"};
    // A newline at the end of a piece proves that nothing follows. In "only 861" the VIC 19 line
    // stops after "MHz", so it is not marked native, while in "dvi 861" it is. In the same way
    // "(kHz):" with a newline in "dvi 861" means an empty list of sample rates.
    const T_EdidCase aCases[] = {
        {"only 861",
         adv7441_edid_only_861_table,
         true,
         148500000,
         {"Model: 1",
          "Serial Number: 1",
          "week 8 of 2008",
          "60.000000 Hz  16:9     67.500 kHz    148.500000 MHz",
          "DTD 2:  1920x1080i  60.000000 Hz",
          "DMT 0x04:   640x480",
          "DMT 0x09:   800x600",
          "DMT 0x10:  1024x768",
          "DMT 0x52:  1920x1080",
          "DMT 0x3a:  1680x1050",
          "DMT 0x2f:  1440x900",
          "DMT 0x2a:  1400x1050",
          "DMT 0x23:  1280x1024",
          "DMT 0x1c:  1280x800",
          "DMT 0x55:  1280x720",
          "720x576    60",
          "22-62 Hz V, 14-80 kHz H, max dotclock 160 MHz",
          "VIC  16:  1920x1080   60.000000 Hz  16:9     67.500 kHz    "
          "148.500000 MHz (native)",
          "VIC  19:  1280x720    50.000000 Hz  16:9     37.500 kHz     74.250000 MHz\n",
          "Supported sample rates (kHz): 48\n",
          "Supported sample sizes (bits): 16\n",
          "FL/FR - Front Left/Right",
          "DTD 4:  1366x768",
          "85.500000 MHz",
          "DTD 5:  1360x768",
          "DTD 6:  1920x1200",
          "154.000000 MHz"}},
        {"dvi 861",
         adv7441_edid_dvi_861_table,
         true,
         148500000,
         {"DMT 0x1c:  1280x800", "VIC  19:  1280x720    50.000000 Hz  16:9     37.500 kHz     74.250000 MHz (native)",
          "VIC  16:  1920x1080   60.000000 Hz  16:9     67.500 kHz    148.500000 MHz (native)",
          "Supported sample rates (kHz):\n", "Supported sample sizes (bits):\n",
          "Speaker Allocation Data Block:\n  Vendor"}},
        {"hdmi",
         adv7441_edid_table,
         true,
         173000000,
         {"173.000000 MHz", "Hfront  128 Hsync 200 Hback  328", "DMT 0x23:  1280x1024", "DMT 0x2f:  1440x900",
          "DMT 0x2a:  1400x1050", "DMT 0x1c:  1280x800", "DMT 0x3a:  1680x1050", "DMT 0x33:  1600x1200",
          "DMT 0x55:  1280x720", "VIC  19:  1280x720    50.000000 Hz  16:9     37.500 kHz     74.250000 MHz (native)",
          "Supported sample rates (kHz): 48 44.1 32", "Supported sample sizes (bits): 24 20 16", "DTD 4:   720x576",
          "DTD 5:  1920x1080i  60.000000 Hz", "DTD 6:  1280x720    60.000000 Hz"}},
        {"vga table",
         adv7441_edid_vga_table,
         false,
         173000000,
         {"Analog display", "Serial Number: 2", "week 43 of 2014", "DMT 0x52:  1920x1080", "DMT 0x55:  1280x720",
          "DMT 0x1c:  1280x800", "DMT 0x23:  1280x1024", "DMT 0x2f:  1440x900", "DMT 0x33:  1600x1200",
          "DMT 0x3a:  1680x1050", "DMT 0x45:  1920x1200", "DTD 2:  1360x768", "85.500000 MHz",
          "58-62 Hz V, 35-75 kHz H, max dotclock 190 MHz"}},
        {"vga",
         adv7441_edid_vga,
         false,
         173000000,
         {"Analog display", "DMT 0x52:  1920x1080", "DMT 0x23:  1280x1024", "DMT 0x2f:  1440x900",
          "DMT 0x1c:  1280x800", "DMT 0x55:  1280x720", "max dotclock 170 MHz"}},
    };
    // The dump is placed next to the board file. KIV_BOARD must be set, since a std::string cannot
    // be built from a null pointer.
    const std::string strFile = std::string(getenv("KIV_BOARD")) + ".edid";
    for (const T_EdidCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_GE(adv7441_edid_init(m_s32Fd, 0, c.pTable, ADV7441_EDID_LEN), 0);
        for (unsigned i = 0; i < ADV7441_EDID_LEN; ++i)
            ASSERT_EQ(m_objChip.Get(M::MAP_EDID, uint8_t(i)), c.pTable[i]) << "byte " << i;
        // simctl runs as a process of its own and writes out what the chip model holds, so the
        // decoder sees the stored bytes and not the array in this program.
        ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "chip edid adv7441 " + strFile), 0);
        std::string strDecoded;
        RunShell("edid-decode " + strFile + " 2>&1", &strDecoded);
        // Removed right after decoding, before the fatal check on pInfo further down could leave
        // the test with the file still there.
        unlink(strFile.c_str());
        std::vector<std::string> vecShown = vecCommon;
        if (c.bDigital)
            vecShown.insert(vecShown.end(), vecCea.begin(), vecCea.end());
        vecShown.insert(vecShown.end(), c.vecShown.begin(), c.vecShown.end());
        for (const std::string& strPart : vecShown)
            EXPECT_TRUE(Contains(strDecoded, strPart)) << strPart << "\n" << strDecoded;
        // edid-decode lists breaches of the EDID rules under "Failures:" and words some complaints
        // with "should be"; neither may turn up for a table that is offered to real sources.
        EXPECT_FALSE(Contains(strDecoded, "Failures:")) << strDecoded;
        EXPECT_FALSE(Contains(strDecoded, "should be")) << strDecoded;
        // Each digital table announces three PCM audio formats, an analog one none.
        EXPECT_EQ(Count(strDecoded, "Linear PCM:"), c.bDigital ? 3u : 0u);
        if (!c.bDigital) {
            // An analog table still fills the full length that is loaded into the chip, so its
            // second half has to be zeros and not the remains of an extension.
            EXPECT_TRUE(std::all_of(c.pTable + 128, c.pTable + 256, [](unsigned char b) { return b == 0; }));
            // Accepts output that gives the number of extension blocks as 0 as well as output that
            // leaves the line out.
            EXPECT_TRUE(Contains(strDecoded, "Extension blocks: 0") || !Contains(strDecoded, "Extension blocks:"));
        }

        // The media layer's parser reads the same preferred timing.
        std::unique_ptr<T_EdidInfo> pInfo(ParseEDID(c.pTable, c.bDigital ? 256 : 128));
        // The unique_ptr owns the parser's result. The length passed is 128 for analog tables, so
        // the zero half is not handed over as an extension.
        ASSERT_TRUE(pInfo);
        EXPECT_EQ(bool(pInfo->bDigital), c.bDigital);
        // In Hz, where edid-decode prints MHz: 148500000 is its 148.500000 MHz. That is 2200 x
        // 1125 x 60, the full 1080p60 raster including blanking.
        EXPECT_EQ(pInfo->astDetailed[0].s32PixelClock, c.s32PreferredClock);
        EXPECT_EQ(pInfo->astDetailed[0].s32HActive, 1920);
        EXPECT_EQ(pInfo->astDetailed[0].s32VActive, 1080);
        EXPECT_STREQ(pInfo->szProductName, "Switch");
    }
}

// Checks that the load compares the memory with the table and rewrites a wrong byte at most six
// times.
TEST_F(Adv7441, EdidCheckRewritesStuckBytes)
{
    // Byte 1 of the table is 0xff, the cleared memory holds 0: a write that
    // sticks leaves it wrong. Writes dropped: the load's own and the rewrites.
    const struct {
        // The load's own write uses up one drop, so with n dropped the rewrites 1 to n-1 are lost
        // and rewrite n sticks. With 6 dropped the sixth rewrite succeeds; with 7 all six are lost
        // and the load fails.
        uint32_t u32Dropped;
        bool bOk;
        size_t u32Rewrites;
    } astCases[] = {{0, true, 0}, {1, true, 1}, {5, true, 5}, {6, true, 6}, {7, false, 6}};
    for (const auto& c : astCases) {
        SCOPED_TRACE(c.u32Dropped);
        // Sets byte 1 back to 0. Without it the 0xff of the previous case would still be there,
        // and a dropped write would go unnoticed.
        CBoardFile::Instance().Clear();
        m_objChip.StickEdidByte(1, c.u32Dropped);
        int s32Ret = 0;
        std::string strErr =
            Stderr([&] { s32Ret = adv7441_edid_write(m_s32Fd, 0, adv7441_edid_only_861_table, ADV7441_EDID_LEN); });
        EXPECT_EQ(s32Ret >= 0, c.bOk) << s32Ret;
        // One such line is printed for every rewrite, so counting them counts the rewrites, also
        // in the case that fails in the end.
        EXPECT_EQ(Count(strErr, "Now EDID Map Address 0x[a0], offset 0x[01] = 0x[00], Should be 0x[ff]. Change it\n"),
                  c.u32Rewrites)
            << strErr;
        EXPECT_EQ(Contains(strErr, "In Adv7441CheckEdid init edid error!\n"), !c.bOk);
        EXPECT_EQ(Contains(strErr, "adv7441 check hdmi edid failed!:["), !c.bOk);
        // Confirms the result in the memory itself: the table's 0xff after success, the cleared 0
        // after giving up.
        EXPECT_EQ(m_objChip.Get(M::MAP_EDID, 1), c.bOk ? 0xff : 0x00);
    }
}

// Walks through the states of the two protect lines in order. Each step builds on the line
// registers and the memory content left by the one before.
TEST_F(Adv7441, EdidMemoryBehindTheWriteProtect)
{
    CRegisterSpace& objSpace = CRegisterSpace::Instance();
    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "adv7441 edid-wp on"), 0);
    // Protected: acknowledged, nothing stored, the check gives up.
    int s32Ret = 0;
    std::string strErr = Stderr([&] { s32Ret = adv7441_edid_init(m_s32Fd, 0, adv7441_edid_vga, ADV7441_EDID_LEN); });
    EXPECT_LT(s32Ret, 0);
    EXPECT_TRUE(Contains(strErr, "adv7441 init hdmi edid failed!:")) << strErr;
    // The protected chip acknowledges the writes, so there is no bus error; the failure can be
    // noticed only by reading the memory back.
    EXPECT_FALSE(Contains(strErr, "ioctl i2c write failed")) << strErr;
    EXPECT_EQ(m_objChip.Get(M::MAP_EDID, 1), 0);
    // One line released is not enough.
    ASSERT_EQ(objSpace.Write(M::WP_LINE_REG, 0), 0);
    // 16 bytes are enough, because they include byte 1, which is 0xff in the table and still 0 in
    // the memory.
    EXPECT_LT(adv7441_edid_write(m_s32Fd, 0, adv7441_edid_vga, 16), 0);
    EXPECT_EQ(m_objChip.Get(M::MAP_EDID, 1), 0);
    // Both lines as the protected write sets them: stored.
    ASSERT_EQ(objSpace.Write(M::EDID_LINE_REG, 2), 0);
    EXPECT_GE(adv7441_edid_init(m_s32Fd, 0, adv7441_edid_vga, ADV7441_EDID_LEN), 0);
    EXPECT_EQ(m_objChip.Get(M::MAP_EDID, 1), 0xff);
    // Protect back on: a new table does not take.
    ASSERT_EQ(objSpace.Write(M::WP_LINE_REG, 4), 0);
    // The memory still holds the VGA table from the step before, so the check finds differences
    // that rewriting cannot remove. Byte 16 lies inside the 32 bytes offered and must keep its old
    // value.
    EXPECT_LT(adv7441_edid_write(m_s32Fd, 0, adv7441_edid_table, 32), 0);
    EXPECT_EQ(m_objChip.Get(M::MAP_EDID, 16), adv7441_edid_vga[16]);
    // Without the protect wired the lines do not matter.
    ASSERT_EQ(RunSimctl(getenv("KIV_BOARD"), "adv7441 edid-wp off"), 0);
    // The line register still holds the protecting value 4 from before. The write succeeds because
    // the protect is no longer wired, not because a line was released.
    EXPECT_GE(adv7441_edid_write(m_s32Fd, 0, adv7441_edid_table, 32), 0);
    EXPECT_EQ(m_objChip.Get(M::MAP_EDID, 16), adv7441_edid_table[16]);
    // simctl answers an argument other than on and off with exit status 2.
    EXPECT_EQ(RunSimctl(getenv("KIV_BOARD"), "adv7441 edid-wp maybe"), 2);
}

// Covers the HDCP switch and its status, then signal and audio detection with the two HDMI ports
// in different states.
TEST_F(Adv7441, HdcpAndSignalDetect)
{
    // The enable writes only bit 3 of HDMI 0x02.
    const struct {
        // The bit is inverted: enabling clears it and disabling sets it. 0xad with enable gives
        // 0xa5, 0x00 with disable gives 0x08, and 0x52 has the bit clear already and stays. The
        // other seven bits must come through unchanged.
        uint8_t u8Before;
        int s32Enable;
        uint8_t u8After;
    } astEnable[] = {{0xad, 1, 0xa5}, {0xa5, 0, 0xad}, {0x00, 0, 0x08}, {0xff, 1, 0xf7}, {0x52, 1, 0x52}};
    for (const auto& e : astEnable) {
        m_objChip.Set(M::MAP_HDMI, 0x02, e.u8Before);
        EXPECT_GE(adv7441_hdcp_enable_set(m_s32Fd, 0, e.s32Enable), 0);
        EXPECT_EQ(m_objChip.Get(M::MAP_HDMI, 0x02), e.u8After);
    }

    // hdmi1 is port 0 (A) and hdmi2 is port 1 (B). The "hdcp" source matters for the status check,
    // which expects 1 with the switch on and 0 with it off.
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080p60 hdcp"));
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi2", "none"));
    ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 0), 0);
    int s32Status = -1;
    ASSERT_GE(adv7441_hdcp_enable_set(m_s32Fd, 0, 1), 0);
    ASSERT_GE(adv7441_hdcp_status_get(m_s32Fd, 0, &s32Status), 0);
    EXPECT_EQ(s32Status, 1);
    ASSERT_GE(adv7441_hdcp_enable_set(m_s32Fd, 0, 0), 0);
    ASSERT_GE(adv7441_hdcp_status_get(m_s32Fd, 0, &s32Status), 0);
    EXPECT_EQ(s32Status, 0);
    EXPECT_EQ(adv7441_hdmi_signal_detect(m_s32Fd, 0), 1);
    EXPECT_EQ(adv7441_signal_detect(m_s32Fd, 0, ADV7441_INPUT_HDMI), 1);
    // The HDMI signal is still there, but asking for another input type reports none.
    EXPECT_EQ(adv7441_signal_detect(m_s32Fd, 0, ADV7441_INPUT_VGA), 0);
    EXPECT_EQ(adv7441_hdmi_audio_detect(m_s32Fd, 0), 1);

    // Port B selected and without a signal.
    ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 1), 0);
    EXPECT_EQ(adv7441_hdmi_signal_detect(m_s32Fd, 1), 0);
    EXPECT_EQ(adv7441_hdmi_audio_detect(m_s32Fd, 1), 0);
    // A picture without sound: the signal is detected and the audio is not, so the two answers
    // come from separate states.
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi2", "1280x720p50 audio=none"));
    EXPECT_EQ(adv7441_hdmi_signal_detect(m_s32Fd, 1), 1);
    EXPECT_EQ(adv7441_hdmi_audio_detect(m_s32Fd, 1), 0);
    // Port A's signal alone does not make port B's detect.
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi2", "none"));
    // Port A still has its signal, and bit 3 stays set for it even with port B selected. A
    // detector that took any nonzero value here for a signal would wrongly report one on port B.
    EXPECT_EQ(Read(ADV7441_HDMI, 0x04) & 0x0f, 0x08);
    EXPECT_EQ(adv7441_hdmi_signal_detect(m_s32Fd, 1), 0);
}

// The audio read-outs over raw register values (no signal scenarios: the
// registers read what is stored).
TEST_F(Adv7441, AudioReadOutsFromRawRegisters)
{
    // Bits 2 to 4 of 0x92 give the rate as a code from 1 to 7. If they are 0, the low four bits of
    // 0x39 decide: 0x03 in 0x92 leaves code 0, so 0x39 = 0 gives 44100, and 0xfe counts as 14,
    // giving 192000. Codes 1 and 5 there are unknown and give rate 0.
    const struct {
        uint8_t u8Reg92, u8Reg39;
        unsigned u32Rate;
    } astRates[] = {{1 << 2, 0, 32000},
                    {2 << 2, 0, 44100},
                    {3 << 2, 0, 48000},
                    {4 << 2, 0, 88200},
                    {5 << 2, 0, 96000},
                    {6 << 2, 0, 176400},
                    {7 << 2 | 3, 2, 192000},
                    {0x03, 0, 44100},
                    {0, 2, 48000},
                    {0, 3, 32000},
                    {0, 8, 88200},
                    {0, 10, 96000},
                    {0, 12, 176400},
                    {0, 0xfe, 192000},
                    {0, 1, 0},
                    {0, 5, 0}};
    for (const auto& r : astRates) {
        SCOPED_TRACE(testing::Message() << std::hex << unsigned(r.u8Reg92) << " " << unsigned(r.u8Reg39));
        m_objChip.Set(M::MAP_HDMI, 0x92, r.u8Reg92);
        m_objChip.Set(M::MAP_HDMI, 0x39, r.u8Reg39);
        // A value that no case expects, so an output left unwritten shows up.
        unsigned u32Rate = 12345;
        // An unknown code is no error: the call succeeds and the rate is 0. Callers have to check
        // the rate as well as the result.
        EXPECT_GE(adv7441_hdmi_audio_samplerate_get(m_s32Fd, 0, &u32Rate), 0);
        EXPECT_EQ(u32Rate, r.u32Rate);
        u32Rate = 12345;
        // For an input other than HDMI the general call returns 0 and leaves the caller's variable
        // alone.
        EXPECT_EQ(adv7441_audio_samplerate_get(m_s32Fd, 0, ADV7441_INPUT_VGA, &u32Rate), 0);
        EXPECT_EQ(u32Rate, 12345u);
    }
    // The low three bits of 0x91 hold the channel count less one: 7 gives 8, and 0xf9 has 1 there
    // and gives 2. If they are 0, the high half of 0x38 is the count itself, so 0x6f gives 6 and
    // 0x0f gives 0. In the first case 0x91 wins over the 8 in 0x38.
    const struct {
        uint8_t u8Reg91, u8Reg38;
        unsigned u32Channels;
    } astChannels[] = {{1, 0x80, 2}, {7, 0, 8}, {0xf9, 0, 2}, {0, 0x20, 2}, {0, 0x6f, 6}, {0, 0x0f, 0}};
    for (const auto& c : astChannels) {
        m_objChip.Set(M::MAP_HDMI, 0x91, c.u8Reg91);
        m_objChip.Set(M::MAP_HDMI, 0x38, c.u8Reg38);
        unsigned u32Channels = 99;
        adv7441_audio_hdmi_channel_get(m_s32Fd, 0, &u32Channels);
        EXPECT_EQ(u32Channels, c.u32Channels) << unsigned(c.u8Reg91) << " " << unsigned(c.u8Reg38);
    }
    // The low two bits of 0x92 give 16, 20 or 24. If they are 0, bits 1 to 3 of 0x3a hold a code
    // and bit 0 adds 4 bits to the size: code 2 is 18, or 22 with bit 0 set. Codes 0, 3 and 6 give
    // 0.
    const struct {
        uint8_t u8Reg92, u8Reg3a;
        unsigned u32Bits;
    } astSizes[] = {{1, 0, 16},          {2, 0, 20},          {3, 0x0b, 24},       {0, 1 << 1, 16},
                    {0, 2 << 1, 18},     {0, 4 << 1, 19},     {0, 5 << 1, 20},     {0, 7 << 1, 17},
                    {0, 1 << 1 | 1, 20}, {0, 2 << 1 | 1, 22}, {0, 4 << 1 | 1, 23}, {0, 5 << 1 | 1, 24},
                    {0, 7 << 1 | 1, 21}, {0, 3 << 1, 0},      {0, 6 << 1 | 1, 0},  {0, 0, 0}};
    for (const auto& s : astSizes) {
        m_objChip.Set(M::MAP_HDMI, 0x92, s.u8Reg92);
        m_objChip.Set(M::MAP_HDMI, 0x3a, s.u8Reg3a);
        unsigned u32Bits = 99;
        adv7441_audio_hdmi_framebit_get(m_s32Fd, 0, &u32Bits);
        EXPECT_EQ(u32Bits, s.u32Bits) << unsigned(s.u8Reg92) << " " << unsigned(s.u8Reg3a);
    }
    // Failed reads: the size stays, the channel count is 0, the rate fails.
    m_objChip.Set(M::MAP_HDMI, 0x92, 0);
    // 0x92 was set to 0 so that the driver goes on to the second register; the fault then hits
    // that second transfer and not the first.
    m_objBus.Faults().FailNth("RDWR", EREMOTEIO, 2, "0x35"); // the 0x3a read
    unsigned u32Bits = 99;
    adv7441_audio_hdmi_framebit_get(m_s32Fd, 0, &u32Bits);
    EXPECT_EQ(u32Bits, 99u);
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x35");
    adv7441_audio_hdmi_framebit_get(m_s32Fd, 0, &u32Bits);
    EXPECT_EQ(u32Bits, 99u);
    unsigned u32Channels = 99, u32Rate = 99;
    adv7441_audio_hdmi_channel_get(m_s32Fd, 0, &u32Channels);
    // Unlike the sample size, the channel count is overwritten with 0 when the read fails, so a
    // caller does not keep its old number.
    EXPECT_EQ(u32Channels, 0u);
    EXPECT_LT(adv7441_hdmi_audio_samplerate_get(m_s32Fd, 0, &u32Rate), 0);
    EXPECT_EQ(u32Rate, 99u);
    // The second chip's HDMI map answers for chipno 2 and 3.
    m_objBus.Faults().Clear();
    // The fault is on 0x34 alone, so the failure for chip 3 proves that the read went to the
    // second chip's address.
    m_objBus.Faults().FailAlways("RDWR", EREMOTEIO, "0x34");
    EXPECT_LT(adv7441_hdmi_audio_samplerate_get(m_s32Fd, 3, &u32Rate), 0);
}

// Sets signals on the board and reads the measurement registers the chip model derives from them,
// input by input. An input must be selected by its set-up call before its measurements appear.
TEST_F(Adv7441, ScenariosSetTheMeasurements)
{
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080p60"));
    ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 0), 0);
    // Measurements wider than a byte are split over two registers, and the last argument masks the
    // high one. 2200 is the total line length of 1080p60, blanking included.
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x1e, 0x1f, 0x0f), 2200);
    // Counted in half lines: 1125 lines of the full frame give 2250.
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x26, 0x27, 0x0f), 2250);
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x07, 0x08, 0x0f), 1920);
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x09, 0x0a, 0x0f), 1080);
    // Bit 4 of 0x0b marks interlaced video. The same register holds the high bits of the second
    // field's height, which is why that is read with the mask 0x0f.
    EXPECT_EQ(Read(ADV7441_HDMI, 0x0b) & 0x10, 0);
    EXPECT_EQ(Read(ADV7441_HDMI, 0x06), 140);
    EXPECT_EQ(Read(ADV7441_HDMI, 0x04), 0x0b);
    unsigned u32Rate = 0, u32Bits = 0, u32Channels = 0;
    EXPECT_GE(adv7441_hdmi_audio_samplerate_get(m_s32Fd, 0, &u32Rate), 0);
    adv7441_audio_hdmi_framebit_get(m_s32Fd, 0, &u32Bits);
    adv7441_audio_hdmi_channel_get(m_s32Fd, 0, &u32Channels);
    // The scenario named no audio, so these are its defaults: 48 kHz, 16 bits, two channels.
    EXPECT_EQ(u32Rate, 48000u);
    EXPECT_EQ(u32Bits, 16u);
    EXPECT_EQ(u32Channels, 2u);

    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080i50 audio=44100/20 cs"));
    EXPECT_EQ(Read(ADV7441_HDMI, 0x0b) & 0x10, 0x10);
    // For interlaced video each field has its own measurement, here 1125 and 1124 half lines, and
    // the two field heights have to be added to get 1080.
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x26, 0x27, 0x0f), 1125);
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x28, 0x29, 0x0f), 1124);
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x09, 0x0a, 0x0f) + Read12(ADV7441_HDMI, 0x0b, 0x0c, 0x0f), 1080);
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x1e, 0x1f, 0x0f), 2640);
    // With "cs" the code in 0x92 is 0, so the 44100 below can come only from the driver's second
    // source, 0x39.
    EXPECT_EQ(Read(ADV7441_HDMI, 0x92) >> 2 & 7, 0); // the rate only in the channel status
    EXPECT_GE(adv7441_hdmi_audio_samplerate_get(m_s32Fd, 0, &u32Rate), 0);
    adv7441_audio_hdmi_framebit_get(m_s32Fd, 0, &u32Bits);
    EXPECT_EQ(u32Rate, 44100u);
    EXPECT_EQ(u32Bits, 20u);
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1280x720p50 audio=96000/24"));
    EXPECT_GE(adv7441_hdmi_audio_samplerate_get(m_s32Fd, 0, &u32Rate), 0);
    adv7441_audio_hdmi_framebit_get(m_s32Fd, 0, &u32Bits);
    EXPECT_EQ(u32Rate, 96000u);
    EXPECT_EQ(u32Bits, 24u);
    // The source gone: no signal, measurements 0.
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "none"));
    EXPECT_EQ(Read(ADV7441_HDMI, 0x04), 0);
    EXPECT_EQ(Read(ADV7441_HDMI, 0x06), 0);
    EXPECT_EQ(Read12(ADV7441_HDMI, 0x1e, 0x1f, 0x0f), 0);

    // VGA, graphics mode: the sync measurement.
    ASSERT_NO_FATAL_FAILURE(Signal("vga", "640x480p60"));
    ASSERT_GE(adv7441_vga_init(m_s32Fd, 0), 0);
    // Bit 7 is set while there is a measurement and bit 6 for interlaced video: 0x80 here, 0xc0
    // for the 1080i signal further down. The mask 0x3f in the next read keeps both out of the line
    // period.
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb1) & 0xc0, 0x80);
    // The period of one line; by the constant used further down, 229090880 / 7280 is about 31.47
    // kHz, the line rate of 640x480 at 60 Hz.
    EXPECT_EQ(Read12(ADV7441_MAIN, 0xb1, 0xb2, 0x3f), 7280);
    // 0xb3 is shared: its low three bits are the top of the line count and its upper five the
    // vsync length. 525 is 0x20d, so they hold 2 and 0xb4 holds 0x0d.
    EXPECT_EQ(Read12(ADV7441_MAIN, 0xb3, 0xb4, 0x07), 525);
    EXPECT_EQ(Read12(ADV7441_MAIN, 0xca, 0xcb, 0x1f), 1864);
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb5), 0x80);
    ASSERT_NO_FATAL_FAILURE(Signal("vga", "hfreq=48000 lines=800 vfreq=60 pol=1,1 vsync=6"));
    EXPECT_EQ(Read12(ADV7441_MAIN, 0xb1, 0xb2, 0x3f), 4773); // round(229090880 / 48000)
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb3) >> 3, 6);
    // Against the 0x80 of 640x480, the scenario with pol=1,1 adds bits 5 and 3.
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb5), 0xa8);
    ASSERT_NO_FATAL_FAILURE(Signal("vga", "none"));
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb1), 0);
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb5), 0);

    // YPbPr: interlaced, lines per field and vsync from its table.
    ASSERT_NO_FATAL_FAILURE(Signal("ypbpr", "1920x1080i60"));
    ASSERT_GE(adv7441_ypbpr_init(m_s32Fd, 0), 0);
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb1) & 0xc0, 0xc0);
    // Lines of one field: half of 1125, rounded down.
    EXPECT_EQ(Read12(ADV7441_MAIN, 0xb3, 0xb4, 0x07), 562);
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb3) >> 3, 5);

    // CVBS after a reset (main 0x05 back to 0) and the composite set-up.
    ASSERT_NO_FATAL_FAILURE(Signal("cvbs", "pal"));
    // The composite set-up has no row for main 0x05, so without the reset the register would keep
    // the 01 written by the YPbPr set-up.
    ASSERT_GE(adv7441_reset(m_s32Fd, 0), 0);
    EXPECT_EQ(m_objChip.Get(M::MAP_MAIN, 0x05), 0);
    EXPECT_EQ(m_objChip.Get(M::MAP_MAIN, 0x1d), 0);
    ASSERT_GE(adv7441_cvbs_init(m_s32Fd, 0), 0);
    EXPECT_EQ(m_objChip.SelectedInput(), M::INPUT_CVBS);
    // Bits 4 to 6 report the detected standard, 4 for PAL and 0 for NTSC.
    EXPECT_EQ(Read(ADV7441_MAIN, 0x10) >> 4 & 7, 4);
    ASSERT_NO_FATAL_FAILURE(Signal("cvbs", "ntsc"));
    EXPECT_EQ(Read(ADV7441_MAIN, 0x10) >> 4 & 7, 0);
    // The sync measurement belongs to the graphics and component inputs and stays 0 with composite
    // selected, even with a signal there.
    EXPECT_EQ(Read(ADV7441_MAIN, 0xb1), 0);
}

// Checks that a set-up for one chip leaves the other one's registers alone, with numbers 0 and 1
// naming the first chip and 2 and 3 the second.
TEST_F(Adv7441, SecondChipAtTheAlternateAddresses)
{
    M& objSecond = *m_pSecond;
    ASSERT_GE(adv7441_hdmi_audio_init(m_s32Fd, 2), 0);
    EXPECT_EQ(objSecond.Get(M::MAP_HDMI, 0x5a), 1);
    EXPECT_EQ(objSecond.Get(M::MAP_MAIN, 0x05), 5);
    EXPECT_EQ(m_objChip.Get(M::MAP_HDMI, 0x5a), 0);
    // Number 1 is still the first chip, whose register was 0 until now.
    ASSERT_GE(adv7441_hdmi_audio_init(m_s32Fd, 1), 0);
    EXPECT_EQ(m_objChip.Get(M::MAP_HDMI, 0x5a), 1);
    EXPECT_EQ(objSecond.EdidMap(), "");
}

// The board kind decides whether the chip is on the bus. It changes under an open descriptor, and
// the same descriptor has to work again once the kind is back.
TEST_F(Adv7441, NobodyAnswersOnOtherBoards)
{
    ASSERT_TRUE(CBoardFile::Instance().SetKind("encrec"));
    m_objBus.Journal().Clear();
    EXPECT_LT(adv7441_hdmi_audio_init(m_s32Fd, 0), 0);
    unsigned char au8Row[3] = {ADV7441_EDID, 0, 0};
    EXPECT_LT(adv7441_read_byte(m_s32Fd, au8Row), 0);
    ASSERT_TRUE(CBoardFile::Instance().SetKind("encoderlite"));
    EXPECT_GE(adv7441_hdmi_audio_init(m_s32Fd, 0), 0);
    EXPECT_GE(adv7441_fpga_int_init(m_s32Fd), 0);
    unsigned char u8Status = 0;
    EXPECT_GE(adv7441_fpga_int_status(m_s32Fd, &u8Status), 0);
}

// Follows the selected input through to the capture device: its port 0 must show the name and
// timing of whatever input the driver set up last.
TEST_F(Adv7441, CaptureDeviceCarriesTheSelectedInput)
{
    // Puts timing and name into one string, such as "1280x720@60 HDMI1", or "none HDMI2" without a
    // signal. The name is there in both cases, since the selection does not depend on a signal.
    auto Port = [] {
        HI_U32 u32W = 0, u32H = 0, u32Rate = 0;
        bool bSignal = CMediaVi::PortTiming(0, &u32W, &u32H, &u32Rate);
        return (bSignal ? std::to_string(u32W) + "x" + std::to_string(u32H) + "@" + std::to_string(u32Rate)
                        : std::string("none")) +
               " " + CMediaVi::PortName(0);
    };
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1280x720p60"));
    ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 0), 0);
    EXPECT_EQ(Port(), "1280x720@60 HDMI1");
    ASSERT_NO_FATAL_FAILURE(Signal("hdmi1", "1920x1080i50"));
    // The rate counts full frames, so 50 fields a second come out as 25.
    EXPECT_EQ(Port(), "1920x1080@25 HDMI1");
    ASSERT_GE(adv7441_video_hmdi_init(m_s32Fd, 1), 0);
    // hdmi1 still has its signal; the capture device reports the selected port and does not fall
    // back to another.
    EXPECT_EQ(Port(), "none HDMI2");
    ASSERT_GE(adv7441_vga_init(m_s32Fd, 0), 0);
    EXPECT_EQ(Port(), "none VGA");
    ASSERT_NO_FATAL_FAILURE(Signal("vga", "1024x768p60"));
    EXPECT_EQ(Port(), "1024x768@60 VGA");
    ASSERT_NO_FATAL_FAILURE(Signal("ypbpr", "720x576i50"));
    ASSERT_GE(adv7441_ypbpr_init(m_s32Fd, 0), 0);
    EXPECT_EQ(Port(), "720x576@25 YPBPR");
    ASSERT_NO_FATAL_FAILURE(Signal("cvbs", "ntsc"));
    // The reset is needed between YPbPr and composite, because the composite rows leave main 0x05
    // as it was.
    ASSERT_GE(adv7441_reset(m_s32Fd, 0), 0);
    ASSERT_GE(adv7441_cvbs_init(m_s32Fd, 0), 0);
    EXPECT_EQ(Port(), "720x480@30 CVBS");
    // A timing set in the board file takes the place of the one from the NTSC signal, while the
    // name still follows the selected input.
    ASSERT_TRUE(CBoardFile::Instance().SetInput("vi.0.timing", "640x480@30"));
    EXPECT_EQ(Port(), "640x480@30 CVBS");
}
} // namespace
