// Black-box tests of kivconfig: the real program runs in this sandboxed host
// (private "/etc/hostname", "/usr/local/etc", "/var/tmpfs" and loopback), and
// the test listens on 127.0.0.1 port 1234 for the events it announces.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "commandrun.h"
#include "openflags.h"

using namespace tinyxml2;

namespace {

// The tool works on this fixed path. Tests write the file directly before a run and read it back
// afterwards, so it carries state from one run to the next inside a test, and SetUp removes it
// between tests.
const char* const kParamPath = "/usr/local/etc/param.xml";
const char* const kBrdVerPath = "/var/tmpfs/brdver";
// Captured output, import files and most export files go here. The started tool also has this as
// its current folder, which is why a relative -x name such as long.xml is later looked for through
// Path().
const char* const kWorkDir = "/var/tmpfs/kivconfig-test";
// Compared in full, so the blank line at the end counts. One test also expects it directly behind
// another message, with no line break in between.
const std::string kUsage = "usage: kivconfig [-h] [-[ei] -x=XML_PATH]\n\n";

// What one finished run left behind. s32Exit stays -1 if the tool was ended by a signal, so a
// crash cannot match an expected 0 or 1. vecEvents keeps the datagrams in the order they were
// received, one entry per datagram, and tests compare that order.
struct T_Run {
    int s32Exit = -1;
    std::string strOut;
    std::string strErr;
    std::vector<std::string> vecEvents;
};

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
// Where the difference matters a test has to ask Exists() as well.
std::string ReadFile(const std::string& i_strPath)
{
    std::ifstream in(i_strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates and rewrites in place, so the file keeps its inode; that matters for /etc/hostname,
// which is a bound file and could not be replaced by a rename. The ASSERT needs a void function
// and leaves just this one on failure: the calling test records the failure but runs on.
void WriteFile(const std::string& i_strPath, const std::string& i_strText)
{
    std::ofstream out(i_strPath, std::ios::binary | std::ios::trunc);
    out << i_strText;
    ASSERT_TRUE(out.good()) << i_strPath;
}

// True for folders and devices too. stat follows links, so a link whose target is gone counts as
// absent.
bool Exists(const std::string& i_strPath)
{
    struct stat st;
    return stat(i_strPath.c_str(), &st) == 0;
}

// The names in a folder but "." and "..", sorted.
std::vector<std::string> Names(const std::string& i_strFolder)
{
    std::vector<std::string> vecNames;
    if (DIR* pDir = opendir(i_strFolder.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0)
                vecNames.push_back(pEntry->d_name);
        }
        closedir(pDir);
    }
    // readdir gives no fixed order, and callers compare two lists with ==, so the names must be
    // sorted to make equal folders give equal lists.
    std::sort(vecNames.begin(), vecNames.end());
    return vecNames;
}

// Settings of the parameter file: key -> {TYPE, text}.
typedef std::map<std::string, std::pair<std::string, std::string>> T_Params;

// Reads the CHANNEL_1 section alone. A file that is missing, does not parse or lacks the section
// gives an empty map. A PARAM named venc_gop with TYPE uint and text 60 becomes the entry venc_gop
// -> {uint, 60}; if a name occurs twice, the later element wins.
T_Params ReadParams()
{
    T_Params mapParams;
    XMLDocument objDoc;
    if (objDoc.LoadFile(kParamPath) != XML_SUCCESS)
        return mapParams;
    const XMLElement* pSection = objDoc.FirstChildElement("CONFIGURATION");
    // Either level may be absent. The null is passed along so that the loop below simply does not
    // start.
    pSection = pSection != nullptr ? pSection->FirstChildElement("CHANNEL_1") : nullptr;
    for (const XMLElement* p = pSection ? pSection->FirstChildElement("PARAM") : nullptr; p;
         p = p->NextSiblingElement("PARAM")) {
        const char* pszType = p->Attribute("TYPE");
        const char* pszText = p->GetText();
        // NAME becomes the map key, so each PARAM is expected to have one. A missing TYPE or text
        // is stored as an empty string, which makes an empty element and one without text equal.
        mapParams[p->Attribute("NAME")] = {pszType ? pszType : "", pszText ? pszText : ""};
    }
    return mapParams;
}

// Replaces the whole file with the given keys, so a key left out is truly absent and the tool
// falls back to its default. TYPE is string for every key, whatever its real type; Canonical() is
// the step that lets the tool put its own types in. Values go in unescaped and must not contain
// XML special characters.
void WriteParams(const std::map<std::string, std::string>& i_mapValues)
{
    std::string strText = "<CONFIGURATION>\n<CHANNEL_1>\n";
    for (const auto& kv : i_mapValues)
        strText += "<PARAM NAME=\"" + kv.first + "\" TYPE=\"string\">" + kv.second + "</PARAM>\n";
    WriteFile(kParamPath, strText + "</CHANNEL_1>\n</CONFIGURATION>\n");
}

// Keys whose TYPE or text differ between two snapshots.
std::vector<std::string> ChangedKeys(const T_Params& i_mapBefore, const T_Params& i_mapAfter)
{
    std::vector<std::string> vecKeys;
    // Keys that are new or differ come first, in the map's alphabetical order, and keys that
    // vanished follow. Expected lists have to be written in that order: hd_stream_ip, rc_mode,
    // venc_big_stream_enable, venc_gop, not the order of the import file.
    for (const auto& kv : i_mapAfter) {
        auto it = i_mapBefore.find(kv.first);
        if (it == i_mapBefore.end() || it->second != kv.second)
            vecKeys.push_back(kv.first);
    }
    for (const auto& kv : i_mapBefore) {
        if (i_mapAfter.find(kv.first) == i_mapAfter.end())
            vecKeys.push_back(kv.first);
    }
    return vecKeys;
}

// An XML text as one line per element: name, attributes, text; so that
// files that differ only in indentation or <a/> against <a></a> compare equal.
void CanonElement(const XMLElement* i_pElement, int i_s32Depth, std::string* io_pstrOut)
{
    *io_pstrOut += std::string(i_s32Depth * 2, ' ') + i_pElement->Name();
    // Attributes are printed in file order and children below in document order, so a reordering
    // of either makes two files differ. Just the layout is levelled out.
    for (const XMLAttribute* a = i_pElement->FirstAttribute(); a != nullptr; a = a->Next())
        *io_pstrOut += std::string(" ") + a->Name() + "=\"" + a->Value() + "\"";
    // GetText gives null for an element without leading text, and both forms of an empty element
    // end up as a pair of empty brackets. An ID element with text P00 at depth 2 becomes four
    // spaces and then ID [P00].
    const char* pszText = i_pElement->GetText();
    *io_pstrOut += std::string(" [") + (pszText ? pszText : "") + "]\n";
    for (const XMLElement* p = i_pElement->FirstChildElement(); p != nullptr; p = p->NextSiblingElement())
        CanonElement(p, i_s32Depth + 1, io_pstrOut);
}

// Text that does not parse comes back behind a marker, so it cannot match the lines of a parsed
// file and the failure message shows what was there instead.
std::string Canon(const std::string& i_strXml)
{
    // Blanks inside a value are kept, so a value with an extra space is a difference. Whitespace
    // between tags makes no text node in tinyxml2, and so indentation does not show.
    XMLDocument objDoc(true, PRESERVE_WHITESPACE);
    if (objDoc.Parse(i_strXml.c_str()) != XML_SUCCESS)
        return "not XML: " + i_strXml;
    std::string strOut;
    for (const XMLElement* p = objDoc.FirstChildElement(); p != nullptr; p = p->NextSiblingElement())
        CanonElement(p, 0, &strOut);
    return strOut;
}

// The Param elements of an export: ID -> child element name -> text.
std::map<std::string, std::map<std::string, std::string>> ExportedParams(const std::string& i_strXml)
{
    std::map<std::string, std::map<std::string, std::string>> mapParams;
    XMLDocument objDoc;
    objDoc.Parse(i_strXml.c_str());
    // An explicit stack walks Modules of any nesting depth. Taking the last child first does not
    // matter, because the result is keyed by ID. Text that does not parse leaves no root element,
    // the stack stays empty and so does the result.
    std::vector<const XMLElement*> vecStack;
    if (objDoc.FirstChildElement() != nullptr)
        vecStack.push_back(objDoc.FirstChildElement());
    while (!vecStack.empty()) {
        const XMLElement* pElement = vecStack.back();
        vecStack.pop_back();
        if (std::strcmp(pElement->Name(), "Param") == 0) {
            std::map<std::string, std::string> mapChildren;
            for (const XMLElement* p = pElement->FirstChildElement(); p != nullptr; p = p->NextSiblingElement())
                mapChildren[p->Name()] = p->GetText() != nullptr ? p->GetText() : "";
            // Params with the same ID fall together, so the size of the result is the number of
            // distinct IDs. A Param is not searched for further Params inside it.
            mapParams[mapChildren["ID"]] = mapChildren;
            continue;
        }
        for (const XMLElement* p = pElement->FirstChildElement(); p != nullptr; p = p->NextSiblingElement())
            vecStack.push_back(p);
    }
    return mapParams;
}

// An import file holding the given Param values (by ID), each inside the
// Modules its ID names ("P00303" sits in M0, M00, M003, M0030). The ID
// "MATRIX" stands for the input matrix's Data value.
std::string ImportFile(const std::vector<std::pair<std::string, std::string>>& i_vecValues)
{
    XMLDocument objDoc;
    XMLElement* pConfig = objDoc.NewElement("Config");
    objDoc.InsertEndChild(pConfig);
    for (const auto& kv : i_vecValues) {
        // The matrix value has no Module path. It goes into Matrix, Data, Value directly under
        // Config, with Row fixed at 1, and the rest of the loop is skipped.
        if (kv.first == "MATRIX") {
            XMLElement* pMatrix = pConfig->InsertNewChildElement("Matrix");
            XMLElement* pValue = pMatrix->InsertNewChildElement("Data")->InsertNewChildElement("Value");
            pValue->SetAttribute("Row", 1);
            pValue->SetText(kv.second.c_str());
            continue;
        }
        XMLElement* pParent = pConfig;
        // The last character of the ID names the setting within its group and never forms a
        // Module, hence len + 1 < size. For P20 (size 3) len is 1 only, giving M2 as the single
        // parent.
        for (size_t len = 1; len + 1 < kv.first.size(); ++len) {
            std::string strID = "M" + kv.first.substr(1, len);
            XMLElement* pModule = pParent->FirstChildElement("Module");
            // An existing Module with this ID is used again, so settings with a common prefix
            // share one group as they would in an export, instead of each getting a Module of its
            // own.
            while (pModule != nullptr && strID != pModule->Attribute("ID"))
                pModule = pModule->NextSiblingElement("Module");
            if (pModule == nullptr) {
                pModule = pParent->InsertNewChildElement("Module");
                pModule->SetAttribute("ID", strID.c_str());
            }
            pParent = pModule;
        }
        XMLElement* pParam = pParent->InsertNewChildElement("Param");
        pParam->InsertNewChildElement("ID")->SetText(kv.first.c_str());
        pParam->InsertNewChildElement("Value")->SetText(kv.second.c_str());
    }
    XMLPrinter objPrinter;
    objDoc.Print(&objPrinter);
    return objPrinter.CStr();
}

// Fixture that runs the real tool and collects what it did. Start() forks it and Finish() waits,
// reads its output and drains the event socket; Run() joins the two, and Export(), Import() and
// Canonical() build on Run(). A test begins without a parameter file, as model Pelvar-1 with board
// version 0. The paths and the UDP port are fixed, so two of these tests cannot run at the same
// time in one host.
class KivConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The result is not checked, because the folder may already be there from an earlier test.
        mkdir(kWorkDir, 0755);
        unlink(kParamPath);
        unlink(kBrdVerPath);
        SetHost("Pelvar-1");
        SetBoardVersion("0\n");

        // Bound before any run starts, so that datagrams queue up here while the tool is still
        // running. Close-on-exec keeps the started tool from inheriting the listening socket.
        m_s32Events = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(m_s32Events, 0);
        sockaddr_in stAddr{};
        stAddr.sin_family = AF_INET;
        stAddr.sin_port = htons(1234);
        stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If the port is taken, setup ends here and gtest skips the test body. Going on would make
        // each check for announced events meaningless.
        ASSERT_EQ(bind(m_s32Events, reinterpret_cast<sockaddr*>(&stAddr), sizeof stAddr), 0) << strerror(errno);
    }

    void TearDown() override
    {
        // gtest calls TearDown even after a failed assertion in SetUp, when there may be no
        // socket. Closing it also frees the port for the next test's bind.
        if (m_s32Events >= 0)
            close(m_s32Events);
    }

    // /etc/hostname is this host's own file (bound in by the launcher).
    void SetHost(const std::string& i_strText) { WriteFile("/etc/hostname", i_strText); }
    // The text is written raw. Tests use this to try a version without a line end and one that is
    // no number.
    void SetBoardVersion(const std::string& i_strText) { WriteFile(kBrdVerPath, i_strText); }

    std::string Path(const std::string& i_strName) { return std::string(kWorkDir) + "/" + i_strName; }

    // Starts the tool and returns at once, so a test can look at it while it waits on a lock or a
    // read. The caller must pass the pid to Finish(), which reaps it; two runs must not overlap,
    // since both would write the same stdout and stderr files.
    pid_t Start(const std::vector<std::string>& i_vecArgs)
    {
        std::string strOut = Path("stdout"), strErr = Path("stderr");
        pid_t pid = fork();
        if (pid == 0) {
            // O_TRUNC makes the captured text that of this run alone. The names were built before
            // the fork and are absolute, so they do not depend on the chdir below.
            int s32Out = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int s32Err = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(s32Out, 1);
            dup2(s32Err, 2);
            // 126 marks a failed chdir and 127 below a failed exec. No test expects either status,
            // so a tool that never ran is not mistaken for one that reported an error.
            if (chdir(kWorkDir) != 0)
                _exit(126);
            std::vector<char*> vecArgv;
            vecArgv.push_back(const_cast<char*>(KIVCONFIG_BIN));
            for (const std::string& s : i_vecArgs)
                vecArgv.push_back(const_cast<char*>(s.c_str()));
            // execv finds the end of the argument list by this null pointer.
            vecArgv.push_back(nullptr);
            execv(KIVCONFIG_BIN, vecArgv.data());
            // _exit rather than exit: the child still holds a copy of the test program's unflushed
            // output and exit handlers, and exit would run them a second time.
            _exit(127);
        }
        return pid;
    }

    // The order matters: first wait for the exit, then read the output files, which are complete
    // by then, and then empty the socket. A test that holds something the tool waits for must
    // release it before calling this, or waitpid does not return.
    T_Run Finish(pid_t i_pid)
    {
        T_Run stRun;
        int s32Status = 0;
        if (waitpid(i_pid, &s32Status, 0) == i_pid && WIFEXITED(s32Status))
            stRun.s32Exit = WEXITSTATUS(s32Status);
        stRun.strOut = ReadFile(Path("stdout"));
        stRun.strErr = ReadFile(Path("stderr"));
        // The tool sends over loopback before it exits, so every datagram
        // already waits in our queue.
        char acBuf[512];
        ssize_t n;
        // MSG_DONTWAIT ends the loop as soon as the queue is empty. A datagram of length 0 would
        // still count as an event because the test is >= 0. Emptying the queue here also means the
        // next run in the same test starts without old events.
        while ((n = recv(m_s32Events, acBuf, sizeof acBuf, MSG_DONTWAIT)) >= 0)
            stRun.vecEvents.emplace_back(acBuf, static_cast<size_t>(n));
        return stRun;
    }

    T_Run Run(const std::vector<std::string>& i_vecArgs) { return Finish(Start(i_vecArgs)); }

    // Exports to a fixed file in the work folder and returns its text, so a caller may keep the
    // result while a later export overwrites the file. Events and standard output of the run are
    // not passed on.
    std::string Export()
    {
        T_Run stRun = Run({"-e", "-x", Path("export.xml")});
        EXPECT_EQ(stRun.s32Exit, 0) << stRun.strErr;
        return ReadFile(Path("export.xml"));
    }

    // The import file is rewritten for each call. The returned run holds the events this import
    // announced, and the stored values are read separately with ReadParams().
    T_Run Import(const std::string& i_strXml)
    {
        WriteFile(Path("import.xml"), i_strXml);
        return Run({"-i", "-x", Path("import.xml")});
    }

    // The parameter file in the tool's own form (every key of the model,
    // typed values), reached by importing nothing.
    T_Params Canonical()
    {
        // An empty Config matches no setting, so nothing is announced, yet the file is saved.
        // Tests take this as their "before" picture: WriteParams stores venc_gop as string and the
        // tool stores it as uint, so comparing with the raw file would report keys as changed that
        // the import under test never touched.
        T_Run stRun = Import("<Config/>");
        EXPECT_EQ(stRun.s32Exit, 0);
        EXPECT_TRUE(stRun.vecEvents.empty());
        return ReadParams();
    }

    int m_s32Events = -1;
};

// ---------------------------------------------------------------------------
// Export

TEST_F(KivConfigTest, ExportMatchesGoldenFiles)
{
    // mapParams is written to the parameter file before the export; settings not listed are
    // exported with their defaults and so are part of the golden file too.
    struct Case {
        const char* pszHost;
        const char* pszBrdVer;
        std::map<std::string, std::string> mapParams;
        const char* pszGolden;
    };
    const Case aCases[] = {
        {"Valmorin", "0\n", {{"fource_output_format", "1080P_60"}}, "ulvarn_timing.xml"},
        {"Merisk-7",
         "0\n",
         {{"venc_h264_profile", "MP"},
          {"venc_gop", "30"},
          {"rc_mode", "CBR"},
          {"venc_hd_cbr_bitrate_kbps", "8000"},
          {"venc_mjpeg_stream_enable", "n"},
          {"mjpeg_picture_size", "cif"},
          {"transport_type", "TS"}},
         "merion.xml"},
        {"pelvar-17",
         "4\n",
         {{"source_select", "hdmi2"},
          {"hdcp_enable_hdmi2", "n"},
          {"hdmi_fource_output_format", "1920X1080_60"},
          {"line_out_1_volume", "-6"},
          {"standby_timeout_s", "300"},
          {"rs232_standby_cmd", "standby"},
          {"rs232_poweron_cmd", ""}},
         "pelvar_brdver4.xml"},
        {"Valtesh-3",
         "0\n",
         {{"output_dip_value", "VGA"},
          {"vga_fource_output_format", "1280X720_60"},
          {"cvbs_fource_output_format", "PAL"},
          {"line_out_1_mute", "1"}},
         "oskerin.xml"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszHost);
        SetHost(std::string(c.pszHost) + "\n");
        SetBoardVersion(c.pszBrdVer);
        WriteParams(c.mapParams);
        std::string strBefore = ReadFile(kParamPath);
        std::string strExport = Export();
        // Canon ignores the layout, so the two checks that follow pin down what it lets pass: that
        // nothing stands before the root element and that lines are indented by four spaces.
        EXPECT_EQ(Canon(strExport), Canon(ReadFile(std::string(KIVCONFIG_GOLDEN_DIR) + "/" + c.pszGolden)));
        // Indented, without an XML declaration.
        EXPECT_EQ(strExport.compare(0, 8, "<Config>"), 0) << strExport.substr(0, 40);
        EXPECT_NE(strExport.find("\n    <"), std::string::npos);
        // An export adds defaults only in memory: the file stays as it was.
        EXPECT_EQ(ReadFile(kParamPath), strBefore);
    }
}

// Shows how the model is chosen by comparing counts. Upper and lower case are alike (PELVAR,
// pelvar-17), a line end may be missing or be CR LF, and the board version splits a family: Pelvar
// has 9 settings with version 3 and 17 with 4, Lumbra 9 with 2 and 13 with 3. A version that is no
// number gives Pelvar the same 9.
TEST_F(KivConfigTest, ModelFromHostNameAndBoardVersion)
{
    // What an export shows of the model: parameter count and matrix columns.
    struct Case {
        const char* pszHost;
        const char* pszBrdVer;
        size_t u32Params;
        const char* pszColumns;
    };
    const Case aCases[] = {
        {"Pelvar-1\n", "3\n", 9, "10"},   {"pelvar-17\n", "4\n", 17, "10"}, {"PELVAR\n", "abc", 9, "10"},
        {"Pelvar", "4", 17, "10"},        {"Lumbra-2\n", "2\n", 9, "5"},    {"Lumbra-2\n", "3\n", 13, "5"},
        {"Cavril-1\r\n", "9\n", 10, "2"}, {"Corvix-1\n", "0\n", 42, ""},    {"Corvel-1\n", "0\n", 33, ""},
        {"Oskerin-1\n", "0\n", 8, ""},    {"Dravon\n", "0\n", 1, ""},       {"Dravik-9\n", "0\n", 1, ""},
        {"Merion-1\n", "0\n", 20, ""},    {"merisk\n", "0\n", 20, ""},      {"Merodan-1\n", "0\n", 42, ""},
        {"Merodane-2\n", "0\n", 42, ""},  {"Valdren-4\n", "0\n", 1, ""},    {"Valmor\n", "0\n", 1, ""},
        {"Valmorin\n", "0\n", 1, ""},     {"Valtesh-1\n", "0\n", 8, ""},    {"Gristam-1\n", "0\n", 1, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::string(c.pszHost) + " brdver " + c.pszBrdVer);
        SetHost(c.pszHost);
        SetBoardVersion(c.pszBrdVer);
        // Without this, settings saved for the previous row's model would be the input of the next
        // export.
        unlink(kParamPath);
        std::string strExport = Export();
        EXPECT_EQ(ExportedParams(strExport).size(), c.u32Params);
        XMLDocument objDoc;
        objDoc.Parse(strExport.c_str());
        const XMLElement* pMatrix = objDoc.FirstChildElement("Config")->FirstChildElement("Matrix");
        // An empty pszColumns stands for a model whose export has no Matrix element at all.
        EXPECT_STREQ(pMatrix ? pMatrix->Attribute("Columns") : "", c.pszColumns);
    }
}

TEST_F(KivConfigTest, ModelTableDetails)
{
    // The small stream of the 5 fps model, with its default.
    SetHost("Corvel-1\n");
    auto mapCorvel = ExportedParams(Export());
    EXPECT_EQ(mapCorvel["P00203"]["Name"], "Frames per second");
    EXPECT_EQ(mapCorvel["P00203"]["Range"], "[1,5]");
    EXPECT_EQ(mapCorvel["P00203"]["Value"], "5");
    EXPECT_EQ(mapCorvel["P00103"]["Range"], "[1,60]");

    // A model with gaps in its IDs: no transport, small stream or audio.
    SetHost("Merion-1\n");
    std::string strExport = Export();
    // The IDs are searched with their quotation marks, so "M1" does not match a longer ID that
    // begins the same way.
    for (const char* pszGone : {"Transport type", "H264 Small Stream", "Audio", "\"M000\"", "\"M002\"", "\"M1\""})
        EXPECT_EQ(strExport.find(pszGone), std::string::npos) << pszGone;

    // Defaults of a model whose file lacks every key; strings and ports.
    SetHost("Corvix-1\n");
    // With no file to load, each exported value is the model's default.
    unlink(kParamPath);
    auto mapCorvix = ExportedParams(Export());
    const std::pair<const char*, const char*> aDefaults[] = {
        {"P0000", "RAW"}, {"P00105", ""},  {"P00106", "0"},   {"P010", "Enable"}, {"P110", "Disable"},
        {"P111", "0"},    {"P20", "HDMI"}, {"P30", "AUTOHz"}, {"P100", "Enable"}, {"P00301", "CBR"},
    };
    for (const auto& d : aDefaults)
        EXPECT_EQ(mapCorvix[d.first]["Value"], d.second) << d.first;
    EXPECT_EQ(mapCorvix["P111"]["Type"], "range");
    // Ranges are compared as plain text. The blank after the comma belongs to this one and is
    // absent in [1,60] above.
    EXPECT_EQ(mapCorvix["P00106"]["Range"], "[1, 65535]");

    // Loading: a boolean "1" or "Enable" is true, a number that is no number
    // keeps the default; the stored form is "y" and the default.
    WriteParams({{"venc_big_stream_enable", "Enable"},
                 {"hdcp_enable", "1"},
                 {"venc_gop", "abc"},
                 {"line_out_1_mute", "maybe"}});
    // Importing nothing makes the tool load the four odd values and save them in its own form,
    // which is where the conversion can be seen.
    T_Params mapParams = Canonical();
    EXPECT_EQ(mapParams["venc_big_stream_enable"], std::make_pair(std::string("bool"), std::string("y")));
    EXPECT_EQ(mapParams["hdcp_enable"], std::make_pair(std::string("bool"), std::string("y")));
    EXPECT_EQ(mapParams["venc_gop"], std::make_pair(std::string("uint"), std::string("60")));
    EXPECT_EQ(mapParams["line_out_1_mute"], std::make_pair(std::string("bool"), std::string("n")));
    EXPECT_EQ(mapParams["line_out_1_volume"], std::make_pair(std::string("int"), std::string("0")));
    // The same 42 that the model test expects in a Corvix-1 export, although four keys were
    // written: saving adds every missing one.
    EXPECT_EQ(mapParams.size(), 42u);
}

// getopt differs between the two forms. After the short -x the rest of the word is the value, so
// the equals sign becomes part of the file name; after --xml it is a separator and is dropped.
TEST_F(KivConfigTest, ExportPathAsTheOptionParserGivesIt)
{
    Run({"-e", "-x=eq.xml"});
    EXPECT_TRUE(Exists(Path("=eq.xml")));
    Run({"--export", "--xml=long.xml"});
    EXPECT_TRUE(Exists(Path("long.xml")));
    T_Run stRun = Run({"-e", "--debug", "-x", "debug.xml"});
    EXPECT_TRUE(Exists(Path("debug.xml")));
    EXPECT_EQ(stRun.strOut, " DEBUG: save the xml file debug.xml ok\n");
}

// ---------------------------------------------------------------------------
// Import

TEST_F(KivConfigTest, ImportOfOneSettingStoresAndAnnouncesOnlyIt)
{
    struct Case {
        const char* pszHost;
        const char* pszID;
        const char* pszValue;
        const char* pszKey; // nullptr: nothing may change
        const char* pszStored;
        std::vector<std::string> vecEvents;
    };
    // The value in the import file is the display form and pszStored the saved one: 1080P@50Hz
    // becomes 1080P_50, AUTOHz becomes AUTO, "VGA 1" becomes VGA1, Enable and Disable become y and
    // n. An empty event list means that the setting is stored without any announcement, as for the
    // standby timeout.
    const Case aCases[] = {
        {"Corvix-1", "P20", "VGA", "source_select", "VGA", {"e_reselect"}},
        {"Corvix-1", "P30", "1080P@50Hz", "hdmi_fource_output_format", "1080P_50", {"e_reoutput_hdmi"}},
        {"Corvix-1", "P00303", "cif", "mjpeg_picture_size", "cif", {"e_mjpeg_set"}},
        {"Corvix-1", "P00300", "Disable", "venc_mjpeg_stream_enable", "n", {"e_reselect", "e_mjpeg_set"}},
        {"Corvix-1", "P110", "Enable", "line_out_1_mute", "y", {"e_adjust_audio"}},
        {"Corvix-1", "P111", "-20", "line_out_1_volume", "-20", {"e_adjust_audio"}},
        {"Corvix-1", "P00106", "5004", "hd_stream_port", "5004", {"e_reselect"}},
        {"Corvix-1", "P00205", "239.1.1.2", "pre_stream_ip", "239.1.1.2", {"e_reselect"}},
        // Not a number: the value stays, the event is still announced.
        {"Corvix-1", "P00102", "abc", nullptr, nullptr, {"e_reselect"}},
        {"Pelvar-1", "MATRIX", "VGA 1", "source_select", "VGA1", {"e_reselect"}},
        {"Pelvar-1", "P112", "Disable", "hdcp_enable_hdmi3", "n", {"e_adjust_input_hdcp"}},
        {"Pelvar-1", "P100", "Disable", "plug_detect_enable", "n", {"e_plug_detect"}},
        {"Pelvar-1", "P42", "", "rs232_standby_cmd", "", {"e_reselect"}},
        {"Pelvar-1", "P43", "PWR ON", "rs232_poweron_cmd", "PWR ON", {"e_reselect"}},
        {"Lumbra-1", "P40", "600", "standby_timeout_s", "600", {}},
        {"Cavril-1", "P101", "Disable", "hdcp_enable", "n", {"e_reselect"}},
        {"Oskerin-1", "P022", "1920x1080@60Hz", "vga_fource_output_format", "1920X1080_60", {"e_reoutput_vga"}},
        {"Oskerin-1", "P023", "1080I@50Hz", "ypbpr_fource_output_format", "1080I_50", {"e_reoutput_ypbpr"}},
        {"Oskerin-1", "P024", "PAL", "cvbs_fource_output_format", "PAL", {"e_reoutput_cvbs"}},
        {"Oskerin-1", "P010", "DVI-D", "output_dip_value", "DVI-D", {}},
        {"Valdren-1", "P00", "720P@60Hz", "fource_output_format", "720P_60", {"e_reoutput"}},
        {"Gristam-1", "P00", "AUTOHz", "fource_output_format", "AUTO", {"e_reoutput"}},
    };
    // Version 4 gives Pelvar-1 its larger set of settings. With version 3 the model test counts 9
    // instead of 17, and the input HDCP event that the P112 row expects does not appear in the
    // next test's table.
    SetBoardVersion("4\n");
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::string(c.pszHost) + " " + c.pszID + "=" + c.pszValue);
        SetHost(std::string(c.pszHost) + "\n");
        // Non-default values, so that a stray write of the imported value
        // or of a default would show.
        WriteParams({{"source_select", "HDMI3"},
                     {"rs232_standby_cmd", "SLEEP"},
                     {"hd_stream_port", "6000"},
                     {"line_out_1_volume", "-3"},
                     {"fource_output_format", "1080P_25"}});
        T_Params mapBefore = Canonical();
        T_Run stRun = Import(ImportFile({{c.pszID, c.pszValue}}));
        EXPECT_EQ(stRun.s32Exit, 0) << stRun.strErr;
        EXPECT_EQ(stRun.vecEvents, c.vecEvents);
        T_Params mapAfter = ReadParams();
        // Stays empty for the row without a key, which then demands that the file did not change
        // at all.
        std::vector<std::string> vecExpected;
        if (c.pszKey != nullptr) {
            vecExpected.push_back(c.pszKey);
            EXPECT_EQ(mapAfter[c.pszKey].second, c.pszStored);
        }
        // Compares the whole section and not just the one key, so a value that also lands in a
        // neighbouring setting fails the row.
        EXPECT_EQ(ChangedKeys(mapBefore, mapAfter), vecExpected);
    }
}

TEST_F(KivConfigTest, ImportOfEverySettingAnnouncesEveryEventOnceInOrder)
{
    // Export then import of the same file: the values stay, and every event
    // of the model's table is announced, once, lowest bit first.
    struct Case {
        const char* pszHost;
        const char* pszBrdVer;
        std::vector<std::string> vecEvents;
    };
    const Case aCases[] = {
        {"Corvix-1", "0", {"e_reselect", "e_adjust_audio", "e_reoutput_hdmi", "e_mjpeg_set"}},
        {"Merion-1", "0", {"e_reselect", "e_mjpeg_set"}},
        {"Corvel-1", "0", {"e_reselect", "e_mjpeg_set"}},
        {"Pelvar-1", "4", {"e_reselect", "e_adjust_audio", "e_reoutput_hdmi", "e_plug_detect", "e_adjust_input_hdcp"}},
        {"Pelvar-1", "3", {"e_reselect", "e_adjust_audio", "e_reoutput_hdmi", "e_plug_detect"}},
        {"Lumbra-1", "3", {"e_reselect", "e_adjust_audio", "e_reoutput_hdmi", "e_plug_detect", "e_adjust_input_hdcp"}},
        {"Cavril-1", "0", {"e_reselect", "e_adjust_audio", "e_reoutput_hdmi", "e_plug_detect"}},
        {"Oskerin-1",
         "0",
         {"e_adjust_audio", "e_reoutput_hdmi", "e_reoutput_dvi", "e_reoutput_vga", "e_reoutput_cvbs",
          "e_reoutput_ypbpr"}},
        {"Dravik-1", "0", {"e_reoutput"}},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::string(c.pszHost) + " brdver " + c.pszBrdVer);
        SetHost(std::string(c.pszHost) + "\n");
        SetBoardVersion(c.pszBrdVer);
        // One list serves all models and is chosen to differ from the defaults, so a setting that
        // the round trip resets would show up as changed.
        WriteParams({{"source_select", "vga1"},
                     {"venc_gop", "90"},
                     {"mjpeg_picture_size", "480P"},
                     {"hdmi_fource_output_format", "1280X1024_60"},
                     {"cvbs_fource_output_format", "PAL"},
                     {"rs232_param", "9600-8n1"},
                     {"hd_stream_ip", "239.0.0.9"},
                     {"line_out_1_volume", "-40"},
                     {"fource_output_format", "576P_50"},
                     {"plug_detect_enable", "n"}});
        // The snapshot is taken before the export, so both the export and the import lie between
        // the two states that are compared.
        T_Params mapBefore = Canonical();
        std::string strExport = Export();
        T_Run stRun = Import(strExport);
        EXPECT_EQ(stRun.s32Exit, 0);
        // Nothing changes in value here, and the events come all the same: a setting found in the
        // import file is enough to announce its event.
        EXPECT_EQ(stRun.vecEvents, c.vecEvents);
        EXPECT_EQ(ChangedKeys(mapBefore, ReadParams()), std::vector<std::string>());
    }
}

TEST_F(KivConfigTest, ImportMatchesByIdAndConvertsValues)
{
    SetHost("Corvix-1\n");
    // Names, types and ranges are not read: an ID that matches is enough.
    // Several settings in one group, an empty Value, and elements no
    // setting asks for.
    std::string strXml = "<Config><Module ID=\"M0\"><Module ID=\"M00\"><Module ID=\"M001\">"
                         "<Module ID=\"M0010\">"
                         "<Param><ID>P00102</ID><Name>Something else</Name><Value>120</Value></Param>"
                         "<Param><ID>P00104</ID><Value>FixQP</Value><Tail>x</Tail></Param>"
                         "<Param><ID>P00105</ID><Value/></Param>"
                         "<Param><ID>P00100</ID><Value>0</Value></Param>"
                         "<Param><ID>P99999</ID><Value>7</Value></Param>"
                         "</Module></Module></Module></Module><Unknown ID=\"M9\"/></Config>";
    // The default of this address is empty, so it needs a value beforehand; otherwise the empty
    // Value in the import would leave no visible trace.
    WriteParams({{"hd_stream_ip", "239.9.9.9"}});
    T_Params mapBefore = Canonical();
    T_Run stRun = Import(strXml);
    // The four settings that change share one event, and it is sent once for the whole import, not
    // once per setting.
    EXPECT_EQ(stRun.vecEvents, std::vector<std::string>{"e_reselect"});
    T_Params mapAfter = ReadParams();
    // P00102, P00104, P00105 and P00100 map to these keys. The unknown ID P99999 and the foreign
    // elements add nothing to the list.
    EXPECT_EQ(ChangedKeys(mapBefore, mapAfter),
              (std::vector<std::string>{"hd_stream_ip", "rc_mode", "venc_big_stream_enable", "venc_gop"}));
    EXPECT_EQ(mapAfter["venc_gop"].second, "120");
    EXPECT_EQ(mapAfter["rc_mode"].second, "FixQP");
    EXPECT_EQ(mapAfter["hd_stream_ip"].second, "");
    EXPECT_EQ(mapAfter["venc_big_stream_enable"].second, "n");
}

TEST_F(KivConfigTest, MalformedImportsWriteNoValueIntoSeveralSettings)
{
    struct Case {
        const char* pszWhat;
        const char* pszXml;
        // Keys that do change, because a well-formed Param next to the broken one must still be
        // imported.
        std::vector<std::string> vecChanged;
        std::vector<std::string> vecEvents;
    };
    const Case aCases[] = {
        {"not XML", "<Config><Module ID=\"M0\"><Param><ID>P00", {}, {}},
        {"no Config",
         "<Other><Module ID=\"M0\"><Param><ID>P00</ID><Value>720P@60Hz</Value></Param></Module></Other>",
         {},
         {}},
        {"empty file", "", {}, {}},
        // Without the ID rule this value would land in every setting of the
        // group (output, profile, GOP, frame rate, rate control, address, port).
        {"Param without ID",
         "<Config><Module ID=\"M0\"><Module ID=\"M00\"><Module ID=\"M001\"><Module ID=\"M0010\">"
         "<Param><Value>7</Value></Param><Param><ID></ID><Value>8</Value></Param>"
         "<Param><ID>P00102</ID><Value>30</Value></Param>"
         "</Module></Module></Module></Module></Config>",
         {"venc_gop"},
         {"e_reselect"}},
        {"Module without ID",
         "<Config><Module MName=\"Source\"><Param><ID>P20</ID><Value>VGA</Value></Param></Module>"
         "<Module ID=\"M3\"><Param><ID>P30</ID><Value>720P@50Hz</Value></Param></Module></Config>",
         {"hdmi_fource_output_format"},
         {"e_reoutput_hdmi"}},
        {"Param without Value",
         "<Config><Module ID=\"M2\"><Param><ID>P20</ID><Name>Source select</Name></Param></Module></Config>",
         {},
         {}},
    };
    SetHost("Corvix-1\n");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        WriteParams({{"source_select", "HDMI"}});
        T_Params mapBefore = Canonical();
        T_Run stRun = Import(c.pszXml);
        // Content that is broken or matches nothing is not treated as an error: the run ends with
        // 0 and says nothing. The loop further down covers the other case, a file that cannot be
        // read.
        EXPECT_EQ(stRun.s32Exit, 0);
        EXPECT_EQ(stRun.strErr, "");
        EXPECT_EQ(stRun.vecEvents, c.vecEvents);
        EXPECT_EQ(ChangedKeys(mapBefore, ReadParams()), c.vecChanged);
    }

    // An import file that cannot be read is an error: reported, exit
    // status 1, the parameter file untouched and nothing announced.
    WriteParams({{"source_select", "VGA"}});
    std::string strBefore = ReadFile(kParamPath);
    // Two ways to be unreadable: a name that does not exist, and a folder where a file is
    // expected.
    for (const std::string& strPath : {Path("missing.xml"), std::string(kWorkDir)}) {
        SCOPED_TRACE(strPath);
        T_Run stRun = Run({"-i", "-x", strPath});
        EXPECT_EQ(stRun.s32Exit, 1);
        // Searches for the beginning of the message, since the reason that follows differs between
        // the two paths.
        EXPECT_NE(stRun.strErr.find(" ERROR: load the xml file " + strPath + " failed"), std::string::npos)
            << stRun.strErr;
        EXPECT_TRUE(stRun.vecEvents.empty());
        EXPECT_EQ(ReadFile(kParamPath), strBefore);
    }
}

// Covers a missing parent folder, a folder as the target, and the tool's own parameter file. Each
// must end with status 1 and name the path it was given.
TEST_F(KivConfigTest, ExportThatCannotBeWrittenFails)
{
    SetHost("Corvix-1\n");
    // The parameter file itself is locked by the run: refused, not waited for.
    WriteParams({{"source_select", "VGA"}});
    const std::string strParams = ReadFile(kParamPath);
    for (const std::string& strPath :
         {std::string(kWorkDir) + "/no/such/dir/export.xml", std::string(kWorkDir), std::string(kParamPath)}) {
        SCOPED_TRACE(strPath);
        T_Run stRun = Run({"-e", "-x", strPath});
        EXPECT_EQ(stRun.s32Exit, 1);
        EXPECT_NE(stRun.strErr.find(" ERROR: save the xml file " + strPath + " failed"), std::string::npos)
            << stRun.strErr;
    }
    // Checked after the loop, mainly for the third path: the refused export must not have replaced
    // the settings with export text.
    EXPECT_EQ(ReadFile(kParamPath), strParams);
}

TEST_F(KivConfigTest, ExportReplacesTheOldFileWholeOrNotAtAll)
{
    // A stick full but for what deleting nothing frees: the new export
    // (several pages) is longer than the old one (one page), so one written
    // over the old in place would be cut where the stick ran out.
    const std::string strStick = Path("stick");
    mkdir(strStick.c_str(), 0755);
    // A tmpfs of 256 KiB stands in for the stick, so that running out of space happens at a known
    // size and touches nothing else. Mounting needs the rights that the test host gives.
    ASSERT_EQ(mount("tmpfs", strStick.c_str(), "tmpfs", 0, "size=256k,mode=0755"), 0) << strerror(errno);
    SetHost("Dravon-1\n");
    // Dravon-1 has a single setting and Corvix-1 has 42, which gives a short old export and a long
    // new one.
    const std::string strOld = Export();
    SetHost("Corvix-1\n");
    WriteParams({{"source_select", "VGA"}});
    const std::string strNew = Export();
    // These two lines guard the premise of the test. The old text fits in one 4096-byte page and
    // the new one needs at least three, so it cannot fit in the space the old file already holds.
    ASSERT_LT(strOld.size(), 4096u);
    ASSERT_GT(strNew.size(), 8192u);
    const std::string strExport = strStick + "/export.xml";
    WriteFile(strExport, strOld);
    {
        int s32Fd = open((strStick + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(s32Fd, 0);
        const std::string strBlock(4096, 'f');
        // Writes whole pages until the file system refuses, which leaves no free page for the
        // export.
        while (write(s32Fd, strBlock.data(), strBlock.size()) > 0) {
        }
        close(s32Fd);
    }
    // Taken with the filler and the old export in place, so any additional file left behind by a
    // failed export shows as a difference.
    const std::vector<std::string> vecBefore = Names(strStick);

    // Once over the existing export and once to a new name; both need room that is not there.
    for (const std::string& strPath : {strExport, strStick + "/new.xml"}) {
        SCOPED_TRACE(strPath);
        T_Run stRun = Run({"-e", "-x", strPath});
        EXPECT_EQ(stRun.s32Exit, 1);
        EXPECT_EQ(stRun.strErr, " ERROR: save the xml file " + strPath + " failed <No space left on device>.\n");
        // The old export as it was; no new file, no half-written one beside it.
        EXPECT_EQ(ReadFile(strExport), strOld);
        EXPECT_EQ(Names(strStick), vecBefore);
    }

    // With room on the stick, the new export replaces the old whole; a
    // link to it stays a link.
    unlink((strStick + "/filler").c_str());
    // The link target is relative and is resolved in the stick's own folder, so it points at the
    // export written earlier.
    ASSERT_EQ(symlink("export.xml", (strStick + "/link.xml").c_str()), 0);
    T_Run stRun = Run({"-e", "-x", strStick + "/link.xml"});
    EXPECT_EQ(stRun.s32Exit, 0) << stRun.strErr;
    EXPECT_EQ(ReadFile(strExport), strNew);
    struct stat stLink;
    // lstat looks at the link itself, where stat would report the file behind it. The list of
    // names after it shows that no helper file stayed next to the export.
    EXPECT_TRUE(lstat((strStick + "/link.xml").c_str(), &stLink) == 0 && S_ISLNK(stLink.st_mode));
    EXPECT_EQ(Names(strStick), (std::vector<std::string>{"export.xml", "link.xml"}));
    // MNT_DETACH takes the mount out of the tree at once, even if something still has it in use.
    EXPECT_EQ(umount2(strStick.c_str(), MNT_DETACH), 0);

    // A device has no folder to write beside it in: the text goes to it
    // straight, and its refusal is reported. (This host's own "/dev".)
    const std::vector<std::string> vecDev = Names("/dev");
    // /dev/full accepts being opened and fails writes with "no space left", so the error has to be
    // noticed on writing, not on opening.
    stRun = Run({"-e", "-x", "/dev/full"});
    EXPECT_EQ(stRun.s32Exit, 1);
    EXPECT_EQ(stRun.strErr, " ERROR: save the xml file /dev/full failed <No space left on device>.\n");
    EXPECT_EQ(Names("/dev"), vecDev);
    struct stat stFull;
    // The node must still be a character device: a tool that wrote a new file and renamed it over
    // the target would have turned it into a regular file.
    EXPECT_TRUE(stat("/dev/full", &stFull) == 0 && S_ISCHR(stFull.st_mode));
}

TEST_F(KivConfigTest, ExportToAFatStick)
{
    // FAT through its FUSE driver, as this host mounts a stick: it keeps no
    // file modes and refuses to change one.
    const std::string strImage = Path("fat.img"), strStick = Path("fat");
    // mkfs.vfat -C creates the image itself and refuses if the file already exists.
    unlink(strImage.c_str());
    mkdir(strStick.c_str(), 0755);
    int s32Status = -1;
    // 4096 blocks of 1024 bytes make a 4 MiB image. The && carries a failure of either command
    // into the status, and rw+ is the option with which fusefat allows writing.
    std::string strOut =
        RunCapture("mkfs.vfat -C " + strImage + " 4096 && fusefat -o rw+ " + strImage + " " + strStick, &s32Status);
    ASSERT_EQ(s32Status, 0) << strOut;
    // A first export, then one of another model over it: each as the tool
    // writes it where no stick is in the way.
    const std::string strExport = strStick + "/export.xml";
    for (const char* pszHost : {"Dravon-1\n", "Corvix-1\n"}) {
        SCOPED_TRACE(pszHost);
        SetHost(pszHost);
        // Export() writes to the work folder, outside the stick, and so gives the text that the
        // same settings should produce on FAT.
        const std::string strExpected = Export();
        T_Run stRun = Run({"-e", "-x", strExport});
        EXPECT_EQ(stRun.s32Exit, 0) << stRun.strErr;
        EXPECT_EQ(ReadFile(strExport), strExpected);
    }
    EXPECT_EQ(Names(strStick), std::vector<std::string>{"export.xml"});
    // Unmounted through FUSE's own helper, after the last look at the stick's contents.
    RunCapture("fusermount -u " + strStick);
}

TEST_F(KivConfigTest, ReadsTheImportFileCloseOnExec)
{
    // A FIFO as the import file holds the tool in its read.
    const std::string strFifo = Path("import.fifo");
    unlink(strFifo.c_str());
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO always has a writer while the test holds it: the
    // tool's open returns at once and its read waits instead of seeing the end. Close-on-exec
    // keeps this descriptor out of the tool.
    int s32Fifo = open(strFifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(s32Fifo, 0);
    WriteParams({{"source_select", "VGA"}});
    const std::string strBefore = ReadFile(kParamPath);
    pid_t pid = Start({"-i", "-x", strFifo});
    const long s32Flags = OpenFlagsOf(pid, strFifo);
    // Needed before the next check: -1, meaning that no descriptor was found, has all bits set and
    // would pass the O_CLOEXEC test.
    EXPECT_GE(s32Flags, 0);
    EXPECT_EQ(s32Flags & O_CLOEXEC, O_CLOEXEC);
    // Closes the last writing end, so the tool's read ends. This has to come before Finish(),
    // which would otherwise wait for a tool that waits for data.
    close(s32Fifo);
    // A pipe has no length to read it by: refused, nothing changed.
    T_Run stRun = Finish(pid);
    EXPECT_EQ(stRun.s32Exit, 1);
    EXPECT_EQ(ReadFile(kParamPath), strBefore);
}

TEST_F(KivConfigTest, ImportLeavesAParameterFileThatDoesNotLoad)
{
    // A file with one fault still holds every setting but the faulty one:
    // saved after an import it would keep the model's keys at their
    // defaults and nothing else.
    const std::string strSettings = "<CONFIGURATION>\n<CHANNEL_1>\n"
                                    "<PARAM NAME=\"source_select\" TYPE=\"string\">HDMI</PARAM>\n"
                                    "<PARAM NAME=\"hd_stream_ip\" TYPE=\"string\">239.9.9.9</PARAM>\n"
                                    "<PARAM NAME=\"venc_gop\" TYPE=\"uint\">90</PARAN>\n"
                                    "</CHANNEL_1>\n<NETWORK>\n<PARAM NAME=\"ip\" TYPE=\"string\">10.0.0.5</PARAM>\n"
                                    "</NETWORK>\n</CONFIGURATION>\n";
    struct Case {
        const char* pszWhat;
        std::string strText; // empty: a folder in the file's place
        const char* pszWhy;
    };
    // Cutting at 60 characters ends the text right after the word TYPE in the first PARAM, hence
    // the attribute error. The blank at the end of "XML_ERROR_PARSING " keeps that row from
    // matching longer names such as the one above it.
    const Case aCases[] = {
        {"one end tag wrong", strSettings, "XML_ERROR_MISMATCHED_ELEMENT ErrorID=14 (0xe) Line number=5"},
        {"cut short", strSettings.substr(0, 60), "XML_ERROR_PARSING_ATTRIBUTE"},
        {"no XML", "source_select=hdmi1\n<<<", "XML_ERROR_PARSING "},
        {"a folder in its place", "", "Is a directory"},
    };
    SetHost("Corvix-1\n");
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszWhat);
        // The previous round may have left a file or a folder here. One of the two calls fits and
        // the other fails without effect.
        unlink(kParamPath);
        rmdir(kParamPath);
        if (c.strText.empty())
            ASSERT_EQ(mkdir(kParamPath, 0755), 0);
        else
            WriteFile(kParamPath, c.strText);
        // Taken with the faulty file already in place, so the later comparison shows whether the
        // refused import left a copy or temporary file beside it.
        const std::vector<std::string> vecFolder = Names("/usr/local/etc");
        T_Run stRun = Import(ImportFile({{"P20", "VGA"}}));
        EXPECT_EQ(stRun.s32Exit, 1);
        // rfind with position 0 tests whether the message starts with this text; nothing may come
        // before it.
        EXPECT_EQ(stRun.strErr.rfind(" ERROR: load /usr/local/etc/param.xml failed <", 0), 0u) << stRun.strErr;
        EXPECT_NE(stRun.strErr.find(c.pszWhy), std::string::npos) << stRun.strErr;
        EXPECT_NE(stRun.strErr.find("nothing imported"), std::string::npos) << stRun.strErr;
        EXPECT_TRUE(stRun.vecEvents.empty());
        // A folder has no text to compare, so for that row it is enough that it is still a folder.
        if (c.strText.empty()) {
            struct stat st;
            EXPECT_TRUE(stat(kParamPath, &st) == 0 && S_ISDIR(st.st_mode));
        } else {
            EXPECT_EQ(ReadFile(kParamPath), c.strText);
        }
        EXPECT_EQ(Names("/usr/local/etc"), vecFolder);
        // An export still shows what the programs run on then: the defaults.
        EXPECT_EQ(Run({"-e", "-x", Path("export.xml")}).s32Exit, 0);
    }
    // The last row leaves a folder behind, which the unlink calls below could not remove.
    rmdir(kParamPath);

    // No file, or an empty one, holds nothing to lose: the import makes it.
    for (bool bEmpty : {false, true}) {
        SCOPED_TRACE(bEmpty ? "empty" : "missing");
        unlink(kParamPath);
        if (bEmpty)
            WriteFile(kParamPath, "");
        T_Run stRun = Import(ImportFile({{"P20", "VGA"}}));
        EXPECT_EQ(stRun.s32Exit, 0) << stRun.strErr;
        EXPECT_EQ(stRun.vecEvents, std::vector<std::string>{"e_reselect"});
        EXPECT_EQ(ReadParams()["source_select"].second, "VGA");
    }
}

// ---------------------------------------------------------------------------
// Command line, host names, parameter file

TEST_F(KivConfigTest, OptionErrorsAndHostNames)
{
    struct Case {
        const char* pszHost;
        std::vector<std::string> vecArgs;
        int s32Exit;
        std::string strOut;
        std::string strErr;
    };
    // Unlike an unknown option or an -x without its value, which are passed over silently with
    // status 0, a bad combination prints the usage and ends with 1. Help wins over the conflict of
    // -e and -i. Pelva is refused although it begins like a known name, and a host file holding
    // just a line end is an unknown empty name, while one of length 0 has its own message.
    const Case aCases[] = {
        {"Pelvar-1\n", {"-h"}, 0, kUsage, ""},
        {"Pelvar-1\n", {"--help", "-e", "-i"}, 0, kUsage, ""},
        {"Pelvar-1\n", {"-e", "-i", "-x", "a.xml"}, 1, kUsage, " ERROR: -e can not work with -i\n\n"},
        {"Pelvar-1\n", {"-e"}, 1, kUsage, " ERROR: -e or -i need -x\n\n"},
        {"Pelvar-1\n", {"--import"}, 1, kUsage, " ERROR: -e or -i need -x\n\n"},
        {"Pelvar-1\n", {}, 0, "", ""},
        {"Pelvar-1\n", {"-q", "--bogus", "-x"}, 0, "", ""},
        // The model is found before the options are read.
        {"Zebra-1\n", {"-h"}, 1, "", " ERROR: unknown device <Zebra-1>.\n"},
        {"Pelva\n", {"-e", "-x", "a.xml"}, 1, "", " ERROR: unknown device <Pelva>.\n"},
        {"\n", {}, 1, "", " ERROR: unknown device <>.\n"},
        {"", {"-h"}, 1, "", " ERROR: /etc/hostname is empty.\n"},
        // The whole name counts, also without a line end.
        {"Pelvar", {"-h"}, 0, kUsage, ""},
        {"Gristam\r\n", {"-h"}, 0, kUsage, ""},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE("host '" + std::string(c.pszHost) + "' args " + std::to_string(c.vecArgs.size()));
        SetHost(c.pszHost);
        unlink(kParamPath);
        T_Run stRun = Run(c.vecArgs);
        EXPECT_EQ(stRun.s32Exit, c.s32Exit);
        EXPECT_EQ(stRun.strOut, c.strOut);
        EXPECT_EQ(stRun.strErr, c.strErr);
        EXPECT_TRUE(stRun.vecEvents.empty());
    }
    // A run without -e or -i creates the parameter file and writes nothing.
    SetHost("Pelvar-1\n");
    unlink(kParamPath);
    Run({});
    // Must be asked separately, since ReadFile in the next line would also give an empty string
    // for a missing file.
    EXPECT_TRUE(Exists(kParamPath));
    EXPECT_EQ(ReadFile(kParamPath), "");

    // Without a board-version file the run goes on with version 0.
    unlink(kBrdVerPath);
    T_Run stRun = Run({"-h"});
    EXPECT_EQ(stRun.s32Exit, 0);
    // Both parts go to standard output, the notice first, and it ends without a line break, so the
    // usage follows on the same line.
    EXPECT_EQ(stRun.strOut, "open /var/tmpfs/brdver failed:<No such file or directory>." + kUsage);
}

TEST_F(KivConfigTest, WaitsForTheParameterFileLock)
{
    SetHost("Valdren-1\n");
    WriteParams({{"fource_output_format", "1080P_50"}});
    // Close-on-exec is essential here. An flock belongs to the open file that parent and child
    // share after a fork; if the tool kept a copy, closing ours would not release the lock and the
    // tool would wait for itself.
    int s32Fd = open(kParamPath, O_RDWR | O_CLOEXEC);
    ASSERT_GE(s32Fd, 0);
    ASSERT_EQ(flock(s32Fd, LOCK_EX), 0);
    WriteFile(Path("import.xml"), ImportFile({{"P00", "720P@60Hz"}}));
    pid_t pid = Start({"-i", "-x", Path("import.xml")});
    // Gives the tool 300 ms to start and reach the lock, time in which an import that ignored it
    // would be done.
    usleep(300 * 1000);
    // With WNOHANG a result of 0 means that the child is still running. It is not reaped by that,
    // so Finish() can still collect its status.
    int s32Status = 0;
    // Still waiting: nothing stored, nothing announced while we hold the lock.
    EXPECT_EQ(waitpid(pid, &s32Status, WNOHANG), 0);
    // The lock is advisory, so the test can read the file while holding it.
    EXPECT_EQ(ReadParams()["fource_output_format"].second, "1080P_50");
    // Closing the one descriptor that holds the lock releases it, and the waiting import goes on
    // to store and announce.
    close(s32Fd);
    T_Run stRun = Finish(pid);
    EXPECT_EQ(stRun.s32Exit, 0);
    EXPECT_EQ(stRun.vecEvents, std::vector<std::string>{"e_reoutput"});
    EXPECT_EQ(ReadParams()["fource_output_format"].second, "720P_60");
}

} // namespace
