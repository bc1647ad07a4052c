// The serial-over-IP settings file "/usr/local/etc/veshserver.xml" (runs in
// a sandboxed host, so the path is private to the test).
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logcapture.h"
#include "veshcommon/settingsfile.h"
#include "veshcommon/veshmsg.h"

namespace {

// Writes the settings file in a chosen state, calls the getters and setters, and reads the file or
// its keys again. GetUartFromXml fills gaps with defaults and stores them, while SetUartToXml and
// CompareUartWithXml carry a message's line settings to and from the SERIAL section. A file that
// cannot be loaded stays untouched, and values set meanwhile live in memory until a good file is
// there. The fixture clears the path around its tests because they share it. The last test checks
// address texts and uses no file.
void WriteSettings(const std::string& i_strSerial, const std::string& i_strNet = "")
{
    // The stream is a temporary, so the file is closed and complete when this statement ends,
    // before a getter opens it.
    std::ofstream(g_pszVeshXmlPath) << "<CONFIGURATION>\n<SERIAL>\n"
                                    << i_strSerial << "</SERIAL>\n<NET>\n"
                                    << i_strNet << "</NET>\n</CONFIGURATION>\n";
}

// The value goes in without XML escaping, so a test can pass only text that is free of markup
// characters.
std::string Param(const char* i_pszName, const char* i_pszType, const std::string& i_strValue)
{
    return std::string("<PARAM NAME=\"") + i_pszName + "\" TYPE=\"" + i_pszType + "\">" + i_strValue + "</PARAM>\n";
}

// What the file's place holds: its text, or "<folder>".
std::string Held()
{
    struct stat st;
    if (stat(g_pszVeshXmlPath, &st) == 0 && S_ISDIR(st.st_mode))
        return "<folder>";
    std::stringstream ss;
    // A missing file gives an empty string here, as nothing can be copied from the unopened
    // stream.
    ss << std::ifstream(g_pszVeshXmlPath).rdbuf();
    return ss.str();
}

// The path is cleared before a test as well as after it, so leftovers of an aborted run cannot
// change the result.
class VeshSettings : public ::testing::Test
{
protected:
    void SetUp() override { Remove(); }
    void TearDown() override { Remove(); }
    // The path may hold a file, a folder or nothing. The call that does not fit fails without
    // effect, so both results are ignored. A folder must be empty to go.
    static void Remove()
    {
        unlink(g_pszVeshXmlPath);
        rmdir(g_pszVeshXmlPath);
    }
};

TEST_F(VeshSettings, MissingFileAndKeysTakeTheirDefaultsAndAreWrittenBack)
{
    // One key with an empty text and one of 512 characters count as missing.
    WriteSettings(Param("baudrate", "unsigned int", "9600") + Param("time", "unsigned int", "") +
                  Param("uartport", "string", std::string(512, 'p')));
    T_UartCfg stCfg;
    // Missing keys are no error: the call returns 0 and only the good baudrate of 9600 comes from
    // the file.
    ASSERT_EQ(GetUartFromXml(&stCfg), 0);
    EXPECT_EQ(stCfg.Baudrate, 9600u);
    EXPECT_EQ(stCfg.DataBit, 8u);
    EXPECT_EQ(stCfg.CRMode, 'n');
    EXPECT_EQ(stCfg.StopBit, 1u);
    EXPECT_EQ(stCfg.NeedReturn, 0u);
    EXPECT_EQ(stCfg.NeedEnter, 0u);
    EXPECT_EQ(stCfg.HexMode, 1u);
    EXPECT_EQ(stCfg.DtrDsr, 0u);
    EXPECT_EQ(stCfg.RtsCts, 0u);
    EXPECT_EQ(stCfg.Time, 1u);
    EXPECT_EQ(stCfg.UartPort, "/dev/ttyS0");

    std::string strValue;
    // Reading single keys shows that the first call stored its defaults, replacing the empty time
    // and the overlong port.
    ASSERT_EQ(GetXmlString("SERIAL", "time", &strValue), 0);
    EXPECT_EQ(strValue, "1");
    ASSERT_EQ(GetXmlString("SERIAL", "uartport", &strValue), 0);
    EXPECT_EQ(strValue, "/dev/ttyS0");
    char cParity = 0;
    ASSERT_EQ(GetXmlChar("SERIAL", "parity", &cParity), 0);
    EXPECT_EQ(cParity, 'n');

    // Without any file, the same defaults, and the file appears.
    unlink(g_pszVeshXmlPath);
    ASSERT_EQ(GetUartFromXml(&stCfg), 0);
    // The rate is back to the default instead of the earlier 9600, so values from the deleted file
    // are not kept in memory.
    EXPECT_EQ(stCfg.Baudrate, 115200u);
    UInt32 u32Value = 0;
    EXPECT_EQ(GetXmlUInt("SERIAL", "hex", &u32Value), 0);
    EXPECT_EQ(u32Value, 1u);
    // The line defaults do not include a NET address, so its getter still reports failure.
    EXPECT_NE(GetXmlUInt("NET", "ip", &u32Value), 0);
}

TEST_F(VeshSettings, NumbersFollowTheCLibrary)
{
    WriteSettings("", Param("ip", "unsigned int", "226.2.0.0") + Param("port", "unsigned int", "70000") +
                          Param("bad", "unsigned int", "x12"));
    UInt32 u32Value = 0;
    ASSERT_EQ(GetXmlUInt("NET", "ip", &u32Value), 0);
    // The number ends at the first dot, so a dotted address is read as its first part, 226.
    EXPECT_EQ(u32Value, 226u);
    UInt16 u16Port = 0;
    ASSERT_EQ(GetXmlUShort("NET", "port", &u16Port), 0);
    // Only the low 16 bits fit: 70000 - 65536 = 4464.
    EXPECT_EQ(u16Port, 70000 & 0xFFFF);
    // A text that is no number still returns 0 and gives the value 0; success means that the key
    // was found, not that its text was numeric.
    ASSERT_EQ(GetXmlUInt("NET", "bad", &u32Value), 0);
    EXPECT_EQ(u32Value, 0u);

    ASSERT_EQ(SetXmlUInt("NET", "ip", "unsigned int", 167772165u), 0);
    // SERIAL was written empty, so this call has to create the key, while the one above replaces
    // an existing value.
    ASSERT_EQ(SetXmlChar("SERIAL", "parity", "char", 'E'), 0);
    ASSERT_EQ(GetXmlUInt("NET", "ip", &u32Value), 0);
    EXPECT_EQ(u32Value, 167772165u);
    char cParity = 0;
    ASSERT_EQ(GetXmlChar("SERIAL", "parity", &cParity), 0);
    EXPECT_EQ(cParity, 'E');
}

TEST_F(VeshSettings, StoreAndCompareTheMessageSettings)
{
    CVeshMsg objMsg(9600, 7, 2, 0, 1, 1, 'E', "ignored", "/dev/ttyAMA1");
    ASSERT_EQ(SetUartToXml(objMsg), 0);
    // Zero means equal and 1 means different, so the result must not be read as a yes to "same?".
    EXPECT_EQ(CompareUartWithXml(objMsg), 0);
    T_UartCfg stCfg;
    GetUartFromXml(&stCfg);
    EXPECT_EQ(stCfg.Baudrate, 9600u);
    EXPECT_EQ(stCfg.DataBit, 7u);
    EXPECT_EQ(stCfg.StopBit, 2u);
    EXPECT_EQ(stCfg.HexMode, 0u);
    EXPECT_EQ(stCfg.NeedReturn, 1u);
    EXPECT_EQ(stCfg.NeedEnter, 1u);
    // The constructor takes no time; it sets 100 itself, and that is what gets stored.
    EXPECT_EQ(stCfg.Time, 100u);
    EXPECT_EQ(stCfg.CRMode, 'E');
    EXPECT_EQ(stCfg.UartPort, "/dev/ttyAMA1");

    // Line endings take no part; every other field does, parity by case.
    CVeshMsg objEnds = objMsg;
    objEnds.NeedReturn = 0;
    objEnds.NeedEnter = 5;
    EXPECT_EQ(CompareUartWithXml(objEnds), 0);
    // Lambdas without captures convert to plain function pointers, so a row can hold the one
    // change it makes. The port row uses a beginning of the stored name, which a comparison of
    // prefixes would accept.
    struct {
        const char* pszName;
        void (*pfnChange)(CVeshMsg&);
    } aChanges[] = {
        {"baudrate", [](CVeshMsg& m) { m.Baudrate = 19200; }},
        {"databit", [](CVeshMsg& m) { m.DataBit = 8; }},
        {"parity case", [](CVeshMsg& m) { m.CRMode = 'e'; }},
        {"stopbit", [](CVeshMsg& m) { m.StopBit = 1; }},
        {"hex", [](CVeshMsg& m) { m.HexMode = 1; }},
        {"dtrdsr", [](CVeshMsg& m) { m.DtrDsr = 1; }},
        {"rtscts", [](CVeshMsg& m) { m.RtsCts = 1; }},
        {"time", [](CVeshMsg& m) { m.Time = 1; }},
        {"port", [](CVeshMsg& m) { m.UartPort = "/dev/ttyAMA"; }},
    };
    for (const auto& c : aChanges) {
        // A fresh copy for each row keeps the changes from adding up, so a difference is due to
        // the named field.
        CVeshMsg objChanged = objMsg;
        c.pfnChange(objChanged);
        EXPECT_EQ(CompareUartWithXml(objChanged), 1) << c.pszName;
    }
}

TEST_F(VeshSettings, AFileThatDoesNotLoadIsNeverSavedOver)
{
    // The feedback address and the line settings of a file with one fault:
    // saved over with the defaults they would be gone for good.
    const std::string strSettings = "<CONFIGURATION>\n<SERIAL>\n" + Param("baudrate", "unsigned int", "9600") +
                                    "<PARAM NAME=\"databit\" TYPE=\"unsigned int\">7</PARAN>\n</SERIAL>\n<NET>\n" +
                                    Param("ip", "unsigned int", "167772165") + "</NET>\n</CONFIGURATION>\n";
    // The cut after 70 characters falls inside the baudrate value, right after "96", so reading
    // what is there would give a wrong rate.
    const struct {
        const char* pszWhat;
        std::string strText; // empty: a folder in the file's place
    } aCases[] = {
        {"one end tag wrong", strSettings},
        {"cut short", strSettings.substr(0, 70)},
        {"a folder in its place", ""},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        if (c.strText.empty())
            ASSERT_EQ(mkdir(g_pszVeshXmlPath, 0755), 0);
        else
            std::ofstream(g_pszVeshXmlPath) << c.strText;
        const std::string strBefore = Held();
        // Must exist before the first load attempt, or the message counted below would be missed.
        CLogCapture objLog;

        // The defaults, then what the process sets, held in memory.
        T_UartCfg stCfg;
        ASSERT_EQ(GetUartFromXml(&stCfg), 0);
        // The wrong-tag text holds a readable 9600 ahead of its fault, yet the default comes back:
        // a broken file is not used in part.
        EXPECT_EQ(stCfg.Baudrate, 115200u);
        EXPECT_EQ(stCfg.DataBit, 8u);
        EXPECT_EQ(stCfg.UartPort, "/dev/ttyS0");
        UInt32 u32Value = 0;
        EXPECT_EQ(GetXmlUInt("NET", "ip", &u32Value), -1);
        // Setting succeeds although nothing reaches the disk; the getter below then finds the
        // value in memory.
        EXPECT_EQ(SetXmlUInt("NET", "ip", "unsigned int", 2130706433u), 0);
        ASSERT_EQ(GetXmlUInt("NET", "ip", &u32Value), 0);
        EXPECT_EQ(u32Value, 2130706433u);
        CVeshMsg objMsg(9600, 7, 2, 0, 1, 1, 'E', "ignored", "/dev/ttyAMA1");
        EXPECT_EQ(SetUartToXml(objMsg), 0);
        EXPECT_EQ(CompareUartWithXml(objMsg), 0);
        ASSERT_EQ(GetUartFromXml(&stCfg), 0);
        EXPECT_EQ(stCfg.UartPort, "/dev/ttyAMA1");

        EXPECT_EQ(Held(), strBefore);
        // Several calls met the broken file, but it is logged once.
        EXPECT_EQ(objLog.Count(300, "does not load"), 1u);

        // Mended, the file's own settings apply again and a change is saved.
        Remove();
        std::ofstream(g_pszVeshXmlPath) << "<CONFIGURATION>\n<SERIAL>\n" + Param("baudrate", "unsigned int", "9600") +
                                               "</SERIAL>\n<NET>\n" + Param("ip", "unsigned int", "167772165") +
                                               "</NET>\n</CONFIGURATION>\n";
        ASSERT_EQ(GetUartFromXml(&stCfg), 0);
        EXPECT_EQ(stCfg.Baudrate, 9600u);
        // The port tells the sources apart: memory held "/dev/ttyAMA1" and a rate of 9600 too, so
        // the rate alone would prove nothing.
        EXPECT_EQ(stCfg.UartPort, "/dev/ttyS0");
        ASSERT_EQ(SetXmlUInt("NET", "port", "short unsigned int", 5000), 0);
        // The file's own address survives the save; the 2130706433 held in memory before must not
        // leak into it.
        EXPECT_NE(Held().find("<PARAM NAME=\"ip\" TYPE=\"unsigned int\">167772165</PARAM>"), std::string::npos);
        EXPECT_NE(Held().find("<PARAM NAME=\"port\" TYPE=\"short unsigned int\">5000</PARAM>"), std::string::npos);
        EXPECT_EQ(objLog.Count(600, "loads again"), 1u);
        // The next row may need mkdir at this path, which fails while a file is still there.
        Remove();
    }
}

TEST(VeshAddressChecks, DottedQuadsAndMulticast)
{
    // An empty text passes because it has no character that is not a digit; callers that need a
    // number must check for emptiness themselves.
    EXPECT_TRUE(IsDigitString(""));
    EXPECT_TRUE(IsDigitString("0123"));
    EXPECT_FALSE(IsDigitString("12a"));
    struct {
        const char* pszText;
        bool bValid;
        bool bMulticast;
    } aCases[] = {
        {"0.0.0.0", true, false},
        {"1.2.3", false, false},
        {"1.2.3.256", false, false},
        {"239.255.255.250", true, true},
        {"240.0.0.1", true, false},
        {"224..0.0.1", true, true},
        {"1.2.3.4.5", false, false},
        {"1.2.3.a", false, false},
        {"", false, false},
        {"226", false, true},
        {"0000000000224.1.1", false, false},
        {"224.000000000.0.1", false, false},
    };
    for (const auto& c : aCases) {
        EXPECT_EQ(IsValidIPv4(c.pszText) != 0, c.bValid) << c.pszText;
        EXPECT_EQ(IsMulticastIPv4(c.pszText) != 0, c.bMulticast) << c.pszText;
    }
}

} // namespace
