#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "baselib/xmlinfofile.h"
#include "baselib/xmlparamfile.h"

#include "tempdir.h"

using namespace tinyxml2;

namespace {

const char* const kSample = R"(<?xml version="1.0"?>
<!-- kept -->
<CONFIGURATION>
    <OTHER keep="1">text</OTHER>
    <CHANNEL_1>
        <NOTE>before the first PARAM</NOTE>
        <PARAM NAME="a" TYPE="string">1</PARAM>
        <PARAM NAME="empty1" TYPE="string"/>
        <PARAM NAME="empty2" TYPE="string"></PARAM>
        <ITEM NAME="odd">from a sibling</ITEM>
        <PARAM NAME="dup" TYPE="string">first</PARAM>
        <PARAM NAME="dup" TYPE="string">second</PARAM>
        <PARAM NAME="ten" TYPE="string">0123456789</PARAM>
    </CHANNEL_1>
</CONFIGURATION>
)";

// Names and texts of the PARAM-like elements of a section, in file order.
std::vector<std::string> Params(const std::string& i_strXml, const char* i_pszSection = "CHANNEL_1")
{
    XMLDocument doc;
    std::vector<std::string> vec;
    if (doc.Parse(i_strXml.c_str()) != XML_SUCCESS)
        return {"<malformed>"};
    XMLElement* pRoot = doc.FirstChildElement("CONFIGURATION");
    XMLElement* pSec = pRoot ? pRoot->FirstChildElement(i_pszSection) : nullptr;
    for (XMLElement* p = pSec ? pSec->FirstChildElement() : nullptr; p; p = p->NextSiblingElement()) {
        const char* pszName = p->Attribute("NAME");
        const char* pszType = p->Attribute("TYPE");
        const char* pszText = p->GetText();
        vec.push_back(std::string(p->Name()) + ":" + (pszName ? pszName : "") + ":" + (pszType ? pszType : "") + "=" +
                      (pszText ? pszText : "<none>"));
    }
    return vec;
}

// Runs i_fn in a child process; returns its exit code (or 128 + signal).
template <typename F> int InChild(F i_fn)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(i_fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A forked child shares the parent's open files, and with them the parent's
// flock: a child that is to act as another process closes what it inherited.
// The alarm ends it should the test fail while it waits.
void BecomeOtherProcess(int i_s32Keep)
{
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != i_s32Keep)
            close(fd);
    }
    alarm(30);
}

bool ReadableWithin(int i_s32Fd, int i_s32Ms)
{
    struct pollfd pfd = {i_s32Fd, POLLIN, 0};
    return poll(&pfd, 1, i_s32Ms) == 1;
}

size_t CountFiles(const std::string& i_strDir)
{
    size_t n = 0;
    DIR* pDir = opendir(i_strDir.c_str());
    while (struct dirent* p = readdir(pDir))
        n += p->d_name[0] != '.';
    closedir(pDir);
    return n;
}

class CPathProbe : public CXmlParamFile
{
public:
    using CXmlParamFile::CXmlParamFile;
    const char* Path() const { return m_szPath; }
    SInt32 Fd() const { return m_s32Fd; }
};

} // namespace

TEST(XmlParamFile, MissingFileIsCreatedEmptyAndSaved)
{
    CTempDir dir;
    std::string strPath = dir.File("param.xml");
    {
        CXmlParamFile obj(strPath.c_str());
        EXPECT_EQ(access(strPath.c_str(), F_OK), -1); // the constructor opens nothing
        EXPECT_EQ(obj.Load(), 0);
        EXPECT_EQ(access(strPath.c_str(), F_OK), 0);
        EXPECT_EQ(CTempDir::Read(strPath), "");
        char sz[8];
        EXPECT_FALSE(obj.GetParam("CHANNEL_1", "a", sz, sizeof sz));
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "a", "string", "v"));
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "blank", "string", ""));
        EXPECT_EQ(obj.Save(), 0);
    }
    std::string strText = CTempDir::Read(strPath);
    EXPECT_EQ(Params(strText), (std::vector<std::string>{"PARAM:a:string=v", "PARAM:blank:string=<none>"}));
    EXPECT_NE(strText.find("<PARAM NAME=\"a\" TYPE=\"string\">v</PARAM>"), std::string::npos) << strText;
    EXPECT_NE(strText.find("\n    <CHANNEL_1>"), std::string::npos) << "indented printer: " << strText;
    EXPECT_EQ(CountFiles(dir.Path()), 1u); // no temporary file left behind

    // An unreadable folder: no lock, empty document, lookups fail.
    CXmlParamFile objBad((dir.Path() + "/missing/dir/param.xml").c_str());
    EXPECT_EQ(objBad.Load(), 0);
    char sz[8];
    EXPECT_FALSE(objBad.GetParam("CHANNEL_1", "a", sz, sizeof sz));
    EXPECT_NE(objBad.Save(), 0);
}

TEST(XmlParamFile, GetParamRules)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    CTempDir::Write(strPath, kSample);
    CXmlParamFile obj(strPath.c_str());
    ASSERT_EQ(obj.Load(), 0);

    struct {
        const char* pszSection;
        const char* pszName;
        UInt32 u32Size;
        bool bFound;
        const char* pszValue;
    } aCases[] = {
        {"CHANNEL_1", "a", 8, true, "1"},
        {"CHANNEL_1", "empty1", 8, false, nullptr},
        {"CHANNEL_1", "empty2", 8, false, nullptr},
        {"CHANNEL_1", "odd", 32, true, "from a sibling"}, // the walk visits every sibling after the first PARAM
        {"CHANNEL_1", "dup", 8, true, "first"},
        {"CHANNEL_1", "ten", 11, true, "0123456789"}, // one shorter than the buffer
        {"CHANNEL_1", "ten", 10, false, nullptr},
        {"CHANNEL_1", "A", 8, false, nullptr}, // case-sensitive
        {"CHANNEL_2", "a", 8, false, nullptr},
        {"OTHER", "keep", 8, false, nullptr},
    };
    for (auto& c : aCases) {
        char sz[64];
        std::memset(sz, 'x', sizeof sz);
        EXPECT_EQ(obj.GetParam(c.pszSection, c.pszName, sz, c.u32Size) != 0, c.bFound) << c.pszName;
        if (c.bFound)
            EXPECT_STREQ(sz, c.pszValue);
        else
            EXPECT_EQ(sz[0], 'x') << "buffer untouched: " << c.pszName;
    }
    char sz[8];
    // The element before the first PARAM is not looked at.
    CTempDir::Write(strPath + "2", "<CONFIGURATION><S><X NAME=\"n\">v</X></S></CONFIGURATION>");
    CXmlParamFile obj2((strPath + "2").c_str());
    ASSERT_EQ(obj2.Load(), 0);
    EXPECT_FALSE(obj2.GetParam("S", "n", sz, sizeof sz));
}

TEST(XmlParamFile, SetAndDeleteKeepEverythingElse)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    CTempDir::Write(strPath, kSample);
    {
        CXmlParamFile obj(strPath.c_str());
        ASSERT_EQ(obj.Load(), 0);
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "a", "int", "2"));
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "dup", "string", "changed"));
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "empty1", "string", "filled"));
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "new", "string", "n"));
        EXPECT_TRUE(obj.SetParam("NEWSEC", "k", "string", "v"));
        EXPECT_TRUE(obj.DeleteParam("CHANNEL_1", "ten"));
        EXPECT_TRUE(obj.DeleteParam("CHANNEL_1", "nosuch"));
        EXPECT_FALSE(obj.DeleteParam("NOSEC", "a"));
        EXPECT_EQ(obj.Save(), 0);
    }
    std::string strText = CTempDir::Read(strPath);
    EXPECT_EQ(Params(strText), (std::vector<std::string>{
                                   "NOTE::=before the first PARAM",
                                   "PARAM:a:int=2",
                                   "PARAM:empty1:string=filled",
                                   "PARAM:empty2:string=<none>",
                                   "ITEM:odd:=from a sibling",
                                   "PARAM:dup:string=changed",
                                   "PARAM:dup:string=second",
                                   "PARAM:new:string=n",
                               }));
    EXPECT_EQ(Params(strText, "NEWSEC"), (std::vector<std::string>{"PARAM:k:string=v"}));
    EXPECT_NE(strText.find("<!-- kept -->"), std::string::npos);
    EXPECT_NE(strText.find("<OTHER keep=\"1\">text</OTHER>"), std::string::npos);
    EXPECT_NE(strText.find("<PARAM NAME=\"new\" TYPE=\"string\">"), std::string::npos); // NAME before TYPE

    // Without any document: root and section are created.
    CXmlParamFile objNew(dir.File("new.xml").c_str());
    objNew.Clear();
    EXPECT_TRUE(objNew.SetParam("S", "k", "string", "v"));
    EXPECT_EQ(objNew.Save(), 0);
    EXPECT_EQ(Params(CTempDir::Read(dir.File("new.xml")), "S"), (std::vector<std::string>{"PARAM:k:string=v"}));
}

// A value stored as CDATA (a hand-edited file) that is set to text holding
// "]]>" must not end the section early: the saved file would no longer parse
// and the next load would lose every setting of the file. Text that followed
// the CDATA part belongs to the old value and must not join the new one.
TEST(XmlParamFile, SetOverCdataValueKeepsTheFileReadable)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    CTempDir::Write(strPath, "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"c\" TYPE=\"string\"><![CDATA[a<b]]>tail</PARAM>"
                             "<PARAM NAME=\"other\" TYPE=\"string\">kept</PARAM></CHANNEL_1></CONFIGURATION>");
    {
        CXmlParamFile obj(strPath.c_str());
        ASSERT_EQ(obj.Load(), 0);
        char sz[16];
        ASSERT_TRUE(obj.GetParam("CHANNEL_1", "c", sz, sizeof sz));
        EXPECT_STREQ(sz, "a<b");
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "c", "string", "x]]>y&<z"));
        EXPECT_EQ(obj.Save(), 0);
    }
    EXPECT_EQ(Params(CTempDir::Read(strPath)),
              (std::vector<std::string>{"PARAM:c:string=x]]>y&<z", "PARAM:other:string=kept"}));
}

// The parser keeps text outside the root when a stray end tag follows it;
// printed at the end of the saved file it made that file unreadable. Such
// text is dropped on load, and a document that would not load again is never
// written over the file.
TEST(XmlParamFile, SavedFileAlwaysLoadsAgain)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    CTempDir::Write(strPath, "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"a\" TYPE=\"string\">1</PARAM></CHANNEL_1>"
                             "</CONFIGURATION>\nleft over</PARAM></CHANNEL_1>");
    {
        CXmlParamFile obj(strPath.c_str());
        ASSERT_EQ(obj.Load(), 0);
        EXPECT_TRUE(obj.SetParam("CHANNEL_1", "b", "string", "2"));
        EXPECT_EQ(obj.Save(), 0);
    }
    std::string strText = CTempDir::Read(strPath);
    EXPECT_EQ(Params(strText), (std::vector<std::string>{"PARAM:a:string=1", "PARAM:b:string=2"})) << strText;
    EXPECT_EQ(strText.find("left over"), std::string::npos) << strText;

    class CJunk : public CXmlParamFile
    {
    public:
        using CXmlParamFile::CXmlParamFile;
        void AddTextAtEnd() { m_objDoc.InsertEndChild(m_objDoc.NewText("junk")); }
    };
    CJunk obj(strPath.c_str());
    ASSERT_EQ(obj.Load(), 0);
    obj.SetParam("CHANNEL_1", "a", "string", "changed");
    obj.AddTextAtEnd();
    EXPECT_EQ(obj.Save(), XML_ERROR_PARSING);
    EXPECT_EQ(CTempDir::Read(strPath), strText);
    EXPECT_EQ(CountFiles(dir.Path()), 1u);
}

TEST(XmlParamFile, MalformedOrEmptyFileGivesEmptyDocument)
{
    CTempDir dir;
    for (const char* pszText : {"", "<CONFIGURATION><CHANNEL_1>", "not xml at all", "<a></b>"}) {
        std::string strPath = dir.File("p.xml");
        CTempDir::Write(strPath, pszText);
        CXmlParamFile obj(strPath.c_str());
        EXPECT_EQ(obj.Load(), 0);
        char sz[8];
        EXPECT_FALSE(obj.GetParam("CHANNEL_1", "a", sz, sizeof sz));
        obj.SetParam("CHANNEL_1", "a", "string", "1");
        EXPECT_EQ(obj.Save(), 0);
        EXPECT_EQ(Params(CTempDir::Read(strPath)), (std::vector<std::string>{"PARAM:a:string=1"})) << pszText;
    }
}

// A file that is there but cannot be opened is a failed load, never an
// empty document that a caller would save its defaults over; a file that is
// not there (nor its folder) is an empty one, as before.
TEST(XmlParamFile, AnExistingFileThatCannotBeOpenedFailsToLoad)
{
    CTempDir dir;
    chmod(dir.Path().c_str(), 0755); // the other user's way to the file
    const std::string strText =
        "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"a\" TYPE=\"string\">1</PARAM></CHANNEL_1></CONFIGURATION>";
    struct {
        const char* pszCase;
        std::string strPath;
        std::function<void()> fnBefore; // in the child, before the load
        bool bFails;
    } astCases[] = {
        {"no descriptor left (EMFILE)", dir.File("p.xml"),
         [] {
             struct rlimit stLimit = {64, 64};
             setrlimit(RLIMIT_NOFILE, &stLimit);
             while (dup(0) >= 0) {
             }
         },
         true},
        {"no permission (EACCES)", dir.File("p.xml"),
         [] {
             // Root opens any file: the load runs as another user then.
             if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                 _exit(8);
         },
         true},
        {"a folder", dir.File("folder.xml"), [] {}, true},
        {"missing, in a missing folder", dir.File("none/p.xml"), [] {}, false},
    };
    CTempDir::Write(dir.File("p.xml"), strText);
    chmod(dir.File("p.xml").c_str(), 0600);
    ASSERT_EQ(mkdir(dir.File("folder.xml").c_str(), 0755), 0);
    for (const auto& stCase : astCases) {
        SCOPED_TRACE(stCase.pszCase);
        int s32Rc = InChild([&] {
            stCase.fnBefore();
            CXmlParamFile obj(stCase.strPath.c_str());
            SInt32 s32Load = obj.Load();
            char sz[8];
            if (obj.GetParam("CHANNEL_1", "a", sz, sizeof sz))
                return 4; // a document that is not empty
            return (s32Load != 0 ? 1 : 0) | (obj.ParseFailed() ? 2 : 0);
        });
        EXPECT_EQ(s32Rc, stCase.bFails ? 3 : 0) << "1: load result, 2: failed flag";
    }
    EXPECT_EQ(CTempDir::Read(dir.File("p.xml")), strText);
}

TEST(XmlParamFile, PathIsCutTo255Characters)
{
    std::string strLong(300, 'p');
    CPathProbe obj(strLong.c_str());
    EXPECT_EQ(std::string(obj.Path()), strLong.substr(0, 255));
    EXPECT_EQ(obj.Fd(), -1);
}

TEST(XmlParamFile, PrintParams)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    CTempDir::Write(strPath, "<CONFIGURATION><S1><PARAM NAME=\"a\">1</PARAM><X NAME=\"x\">x</X><PARAM>no name</PARAM>"
                             "<PARAM NAME=\"e\"/></S1><S2/></CONFIGURATION>");
    CXmlParamFile obj(strPath.c_str());
    ASSERT_EQ(obj.Load(), 0);
    fflush(stdout);
    int s32Pipe[2];
    ASSERT_EQ(pipe(s32Pipe), 0);
    int s32Saved = dup(1);
    dup2(s32Pipe[1], 1);
    obj.PrintParams();
    fflush(stdout);
    dup2(s32Saved, 1);
    close(s32Saved);
    close(s32Pipe[1]);
    char buf[256] = {};
    ssize_t n = read(s32Pipe[0], buf, sizeof buf - 1);
    close(s32Pipe[0]);
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "S1\n    a 1\n    e \nS2\n");
}

TEST(XmlParamFile, ErrorTextsFollowTheLibraryNames)
{
    struct {
        SInt32 s32Code;
        const char* pszText;
    } aCases[] = {
        {XML_SUCCESS, "XML ok"},
        {XML_NO_ATTRIBUTE, "XML no attribute"},
        {XML_ERROR_FILE_NOT_FOUND, "XML file not found"},
        {XML_ERROR_FILE_COULD_NOT_BE_OPENED, "XML file could not be opened"},
        {XML_ERROR_PARSING_ELEMENT, "XML parsing element failed"},
        {XML_ERROR_EMPTY_DOCUMENT, "XML empty document"},
        {XML_ERROR_MISMATCHED_ELEMENT, "XML mismatched element"},
        {XML_ERROR_PARSING, "XML parsing failed"},
        {XML_NO_TEXT_NODE, "XML no text node"},
        {-1, "XML unknown error"},
        {1000, "XML unknown error"},
    };
    for (auto& c : aCases)
        EXPECT_STREQ(GetXmlErrorStr(c.s32Code), c.pszText) << c.s32Code;
    XMLDocument doc;
    doc.LoadFile("/nonexistent/file.xml");
    EXPECT_STREQ(GetXmlErrorStr(doc.ErrorID()), "XML file not found");
    doc.Parse("");
    EXPECT_STREQ(GetXmlErrorStr(doc.ErrorID()), "XML empty document");
}

// A second object (here in another process) waits in Load until the first is
// destroyed, also when the first has saved in between, and then reads what the
// first saved.
TEST(XmlParamFile, LoadWaitsForTheHolderAcrossProcessesAndSaves)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    auto pFirst = std::make_unique<CXmlInfoFile>(strPath.c_str());
    ASSERT_EQ(pFirst->Load(), 0);

    int s32Pipe[2];
    ASSERT_EQ(pipe(s32Pipe), 0);
    pid_t pid = fork();
    if (pid == 0) {
        BecomeOtherProcess(s32Pipe[1]);
        CXmlParamFile obj(strPath.c_str());
        obj.Load();
        char sz[16] = {};
        obj.GetParam("CHANNEL_1", "k", sz, sizeof sz);
        (void)!write(s32Pipe[1], sz, std::strlen(sz) + 1);
        _exit(0);
    }
    close(s32Pipe[1]);
    EXPECT_FALSE(ReadableWithin(s32Pipe[0], 400)) << "second Load did not wait";
    pFirst->SetParam("CHANNEL_1", "k", "string", "saved");
    ASSERT_EQ(pFirst->Save(), 0);
    // The file was replaced; the waiter still must not get in.
    EXPECT_FALSE(ReadableWithin(s32Pipe[0], 400)) << "Save released the lock";

    // A newcomer opening the new file waits as well.
    int s32Pipe2[2];
    ASSERT_EQ(pipe(s32Pipe2), 0);
    pid_t pid2 = fork();
    if (pid2 == 0) {
        BecomeOtherProcess(s32Pipe2[1]);
        CXmlParamFile obj(strPath.c_str());
        obj.Load();
        (void)!write(s32Pipe2[1], "x", 1);
        _exit(0);
    }
    close(s32Pipe2[1]);
    EXPECT_FALSE(ReadableWithin(s32Pipe2[0], 400)) << "lock not carried over to the saved file";

    pFirst.reset();
    ASSERT_TRUE(ReadableWithin(s32Pipe[0], 10000));
    char buf[16] = {};
    EXPECT_GT(read(s32Pipe[0], buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "saved");
    EXPECT_TRUE(ReadableWithin(s32Pipe2[0], 10000));
    int status;
    waitpid(pid, &status, 0);
    waitpid(pid2, &status, 0);
    close(s32Pipe[0]);
    close(s32Pipe2[0]);
}

TEST(XmlParamFile, LockOnDescriptorZeroIsReleased)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    int rc = InChild([&] {
        close(0);
        {
            CPathProbe obj(strPath.c_str());
            obj.Load();
            if (obj.Fd() != 0)
                return 2;
        }
        if (fcntl(0, F_GETFD) != -1)
            return 3; // descriptor 0 still open
        int s32Fd = open(strPath.c_str(), O_RDWR);
        return ::flock(s32Fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 4;
    });
    EXPECT_EQ(rc, 0);
}

// Killing a process at any moment of a save leaves either the old or the new
// complete file, never a truncated one.
TEST(XmlParamFile, KilledSaveNeverLeavesAPartialFile)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    const int kParams = 3000;
    auto Fill = [&](CXmlParamFile& io_obj, const char* i_pszValue) {
        for (int i = 0; i < kParams; ++i)
            io_obj.SetParam("CHANNEL_1", ("key" + std::to_string(i)).c_str(), "string", i_pszValue);
    };
    {
        CXmlParamFile obj(strPath.c_str());
        obj.Load();
        Fill(obj, "old");
        ASSERT_EQ(obj.Save(), 0);
    }
    unsigned uSeed = 12345;
    for (int round = 0; round < 25; ++round) {
        pid_t pid = fork();
        if (pid == 0) {
            BecomeOtherProcess(-1);
            CXmlParamFile obj(strPath.c_str());
            obj.Load();
            for (;;)
                obj.Save(); // nearly all the time of this loop is spent writing
        }
        usleep(2000 + rand_r(&uSeed) % 20000);
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);

        std::vector<std::string> vec = Params(CTempDir::Read(strPath));
        ASSERT_EQ(vec.size(), static_cast<size_t>(kParams)) << "round " << round;
        const std::string& strLast = vec.back();
        EXPECT_NE(strLast.find("=old"), std::string::npos) << strLast;
    }
    // The next holder of the lock clears the temporary files of the killed
    // saves.
    CXmlParamFile obj(strPath.c_str());
    obj.Load();
    EXPECT_EQ(CountFiles(dir.Path()), 1u);
}

TEST(XmlParamFile, LeftoversOfKilledSavesGoWithTheNextLockHolder)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    CTempDir::Write(strPath, "<CONFIGURATION></CONFIGURATION>");
    for (const char* pszName : {"p.xml.tmpAb12Cd", "p.xml.tmpZZZZZZ", "q.xml.tmpAb12Cd", "p.xml.tmpshort", "p.xmlx"})
        CTempDir::Write(dir.File(pszName), "<CONFIGURATION><half");
    {
        CXmlParamFile obj(strPath.c_str());
        obj.Load();
        // Only this file's leftovers go; another file's and other names stay.
        EXPECT_EQ(CountFiles(dir.Path()), 4u);
        EXPECT_EQ(access(dir.File("p.xml.tmpAb12Cd").c_str(), F_OK), -1);
        EXPECT_EQ(access(dir.File("q.xml.tmpAb12Cd").c_str(), F_OK), 0);
    }
    // A save without a load takes the lock too, and clears as well.
    CTempDir::Write(dir.File("p.xml.tmpQwErTy"), "<CONFIGURATION><half");
    CXmlParamFile obj(strPath.c_str());
    obj.SetParam("CHANNEL_1", "a", "string", "1");
    ASSERT_EQ(obj.Save(), 0);
    EXPECT_EQ(access(dir.File("p.xml.tmpQwErTy").c_str(), F_OK), -1);
    EXPECT_EQ(CountFiles(dir.Path()), 4u);
}

// A full disk (here: a file size limit) fails the save and keeps the file.
TEST(XmlParamFile, FailedWriteKeepsTheOldFile)
{
    CTempDir dir;
    std::string strPath = dir.File("p.xml");
    CTempDir::Write(strPath, "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"a\" TYPE=\"string\">1</PARAM></CHANNEL_1>"
                             "</CONFIGURATION>");
    std::string strBefore = CTempDir::Read(strPath);
    int rc = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &rl);
        CXmlParamFile obj(strPath.c_str());
        obj.Load();
        for (int i = 0; i < 1000; ++i)
            obj.SetParam("CHANNEL_1", ("key" + std::to_string(i)).c_str(), "string", "value");
        return obj.Save() != 0 ? 0 : 1;
    });
    EXPECT_EQ(rc, 0) << "save reported success";
    EXPECT_EQ(CTempDir::Read(strPath), strBefore);
    EXPECT_EQ(CountFiles(dir.Path()), 1u);
}
