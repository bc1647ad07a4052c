// The device-information printer's readers of the routing table and the
// version file, on files of the test's own.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "stringsplitter.h"
#include "sysinfo.h"

namespace {
class CTempFile
{
public:
    // mkstemp replaces the X's in place, so the template must be a writable array and the path is
    // copied only afterwards.
    explicit CTempFile(const std::string& i_strContent)
    {
        char szPath[] = "/tmp/kivdevinfo.XXXXXX";
        int fd = mkstemp(szPath);
        m_strPath = szPath;
        if (fd >= 0) {
            // A constructor cannot use the ASSERT macros, which return a value-less result;
            // ADD_FAILURE marks the test as failed and lets it go on to close the file.
            if (write(fd, i_strContent.data(), i_strContent.size()) != ssize_t(i_strContent.size()))
                ADD_FAILURE() << "cannot write " << m_strPath;
            close(fd);
        }
    }
    ~CTempFile() { unlink(m_strPath.c_str()); }
    const char* Path() const { return m_strPath.c_str(); }

private:
    std::string m_strPath;
};

// strExpect is compared with the reader's whole result, line feed included.
struct T_FileCase {
    const char* pszWhat;
    std::string strContent;
    std::string strExpect;
};

// Runs the reader on a file of each case's content, and on a missing file.
void CheckReader(const std::vector<T_FileCase>& i_vecCases, std::string (*i_pfnRead)(const char*))
{
    for (const T_FileCase& c : i_vecCases) {
        SCOPED_TRACE(c.pszWhat);
        // Lives for one pass of the loop, so each case reads its own file, which is removed before
        // the next is made.
        CTempFile objFile(c.strContent);
        EXPECT_EQ(i_pfnRead(objFile.Path()), c.strExpect);
    }
    // A file that cannot be opened gives the same empty string as one with nothing to find.
    EXPECT_EQ(i_pfnRead("/nonexistent/file"), "");
}

const char* const ROUTE_HEADER =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// The table's hex digits hold the address with its last byte first: 0100A8C0 is 01 00 A8 C0, read
// backwards C0 A8 00 01, or 192.168.0.1. A route with another destination, such as 0000A8C0, is
// passed over. A default route with a malformed gateway is not: the seven digits of 100000A end
// the search, even though eth1 has a good one. The last case shows that the fields after the flags
// may be absent.
TEST(DevInfo, DefaultGatewayFromTheRoutingTable)
{
    CheckReader(
        {
            {"header only", ROUTE_HEADER, ""},
            {"bytes in reverse order",
             std::string(ROUTE_HEADER) + "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "192.168.0.1"},
            {"the first default route counts",
             std::string(ROUTE_HEADER) + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
                 "eth0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
                 "eth1\t00000000\t0200000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
             "10.0.0.1"},
            {"a gateway field not 8 long ends the search with nothing",
             std::string(ROUTE_HEADER) + "eth0\t00000000\t100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n" +
                 "eth1\t00000000\t0200000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
             ""},
            {"a line without three fields is passed over",
             std::string(ROUTE_HEADER) + "eth0\n" + "eth1\t00000000\t0200000A\t0003\n", "10.0.0.2"},
        },
        GetDefaultGateway);
}

// With a single line, that line is the result. The line feed is kept where the line has one, but a
// line cut at 255 characters loses it, as the 300-character case shows.
TEST(DevInfo, VersionLineIsTheSecondLine)
{
    CheckReader(
        {
            {"two lines", "build 7\nKIV 2.1.0\n", "KIV 2.1.0\n"},
            {"a longer first line leaves nothing behind", "a much longer first line\nv2\n", "v2\n"},
            {"one line", "KIV 2.1.0\n", "KIV 2.1.0\n"},
            {"one line without a line feed", "KIV", "KIV"},
            {"third line ignored", "a\nb\nc\n", "b\n"},
            {"empty file", "", ""},
            {"a long line is cut to 255 characters", "x\n" + std::string(300, 'v') + "\n", std::string(255, 'v')},
        },
        ReadVersionLine);
}

TEST(DevInfo, SplitterKeepsNonEmptyParts)
{
    // Leading, doubled and trailing separators yield no empty parts, and the line feed stays
    // inside "b\nc" because only the given separator splits.
    CStringSplitter objSplitter("  a  b\nc ");
    objSplitter.Split(" ");
    // Stops the test on a wrong count, before At() is asked for parts that may not exist.
    ASSERT_EQ(objSplitter.Count(), 2u);
    EXPECT_EQ(objSplitter.At(0), "a");
    EXPECT_EQ(objSplitter.At(1), "b\nc");
    CStringSplitter objMulti("x::y::::z");
    objMulti.Split("::");
    ASSERT_EQ(objMulti.Count(), 3u);
    EXPECT_EQ(objMulti.At(2), "z");
}
} // namespace
