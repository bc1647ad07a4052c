// kivconfig: moves an appliance's settings between the parameter file and an
// export file. The model comes from the host name; -e writes the model's
// settings to the -x file, -i reads them back from it, stores them in the
// parameter file and announces the kinds of settings touched as text events
// to the running application on 127.0.0.1 port 1234.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <getopt.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "baselib/eventthread.h"
#include "baselib/localevents.h"
#include "baselib/paramtable.h"
#include "baselib/safesave.h"
#include "baselib/udpsocket.h"

#include "corvelparam.h"
#include "corvixparam.h"
#include "decodermodels.h"
#include "kivglobals.h"
#include "kivparamfile.h"
#include "matrixmodels.h"
#include "merionparam.h"
#include "oskerinparam.h"

namespace {

const char* const kBoardVersionPath = "/var/tmpfs/brdver";
const char* const kHostNamePath = "/etc/hostname";

void PrintUsage()
{
    printf("usage: kivconfig [-h] [-[ei] -x=XML_PATH]\n\n");
}

void ReadBoardVersion()
{
    // Only read: a board-version file we may not write still gives its number.
    int s32Fd = open(kBoardVersionPath, O_RDONLY | O_CLOEXEC);
    if (s32Fd < 0) {
        printf("open %s failed:<%s>.", kBoardVersionPath, strerror(errno));
        return;
    }
    char szText[8] = {0};
    ssize_t n = read(s32Fd, szText, sizeof szText);
    (void)n;
    szText[sizeof szText - 1] = '\0';
    g_s32BrdVer = static_cast<SInt32>(strtol(szText, nullptr, 10));
    close(s32Fd);
}

CParam* CreateModel(const char* i_pszHostName)
{
    struct T_Model {
        const char* pszPrefix;
        CParam* (*pfnCreate)();
    };
    // First match wins, so "Merodane" hosts take the "Merodan" model and
    // "Valmorin" hosts the "Valmor" one.
    static const T_Model s_astModels[] = {
        {"Pelvar", []() -> CParam* { return new CPelvarParam; }},
        {"Lumbra", []() -> CParam* { return new CLumbraParam; }},
        {"Cavril", []() -> CParam* { return new CCavrilParam; }},
        {"Corvix", []() -> CParam* { return new CCorvixParam; }},
        {"Corvel", []() -> CParam* { return new CCorvelParam; }},
        {"Oskerin", []() -> CParam* { return new COskerinParam; }},
        {"Dravon", []() -> CParam* { return new CUlvarnParam; }},
        {"Dravik", []() -> CParam* { return new CUlveskParam; }},
        {"Merion", []() -> CParam* { return new CMerionParam; }},
        {"Merisk", []() -> CParam* { return new CMerionParam; }},
        {"Merodan", []() -> CParam* { return new CCorvixParam; }},
        {"Valdren", []() -> CParam* { return new CUlvarnParam; }},
        {"Valmor", []() -> CParam* { return new CUlvarnParam; }},
        {"Valtesh", []() -> CParam* { return new COskerinParam; }},
        {"Gristam", []() -> CParam* { return new CUlveskParam; }},
    };
    for (const T_Model& stModel : s_astModels) {
        if (strncasecmp(i_pszHostName, stModel.pszPrefix, strlen(stModel.pszPrefix)) == 0)
            return stModel.pfnCreate();
    }
    fprintf(stderr, " ERROR: unknown device <%s>.\n", i_pszHostName);
    return nullptr;
}

// The model named by the host name, or nullptr (with the message printed).
CParam* DetectModel()
{
    FILE* pFile = fopen(kHostNamePath, "re");
    if (pFile == nullptr) {
        fprintf(stderr, " ERROR: can not detected the device name.\n");
        return nullptr;
    }
    CParam* pModel = nullptr;
    char* pszLine = nullptr;
    size_t u32Cap = 0;
    long s32Size = fseek(pFile, 0, SEEK_END) == 0 ? ftell(pFile) : -1;
    if (s32Size == 0) {
        fprintf(stderr, " ERROR: /etc/hostname is empty.\n");
    } else if (s32Size > 0 && fseek(pFile, 0, SEEK_SET) == 0) {
        // The whole first line; only its line end is dropped.
        ssize_t s32Len = getline(&pszLine, &u32Cap, pFile);
        if (s32Len < 0 && ferror(pFile)) {
            fprintf(stderr, " ERROR: read error <%s>.\n", strerror(errno));
        } else {
            size_t len = s32Len > 0 ? static_cast<size_t>(s32Len) : 0;
            while (len > 0 && (pszLine[len - 1] == '\n' || pszLine[len - 1] == '\r'))
                --len;
            std::string strName(s32Len > 0 ? pszLine : "", len);
            pModel = CreateModel(strName.c_str());
        }
    }
    free(pszLine);
    fclose(pFile);
    return pModel;
}

// One datagram with the event text to the local event port, from a socket
// of its own; a failure only loses this event.
void SendEvent(const char* i_pszEvent)
{
    CUDPSocket objSocket(nullptr, 0);
    if (objSocket.Open() != OS_NoErr)
        return;
    objSocket.ReuseAddr();
    if (objSocket.Bind(INADDR_LOOPBACK, 0) != OS_NoErr)
        return;
    (void)objSocket.SendTo(INADDR_LOOPBACK, LOCAL_EVENT_PORT, i_pszEvent, static_cast<UInt32>(strlen(i_pszEvent)));
}

// Writes the export text to the path: 0 or the errno value of the failure.
// A file (or a new one) is replaced whole by the safe save, written beside
// it, synced and renamed over it, so that a full stick or a failed write
// leaves the previous export as it was. A device or pipe named on the
// command line has no file to rename over (and its folder no place for one):
// it gets the text straight, every write and the close checked.
int WriteExport(const char* i_pszPath, const std::string& i_strText)
{
    struct stat stOld;
    bool bExisted = stat(i_pszPath, &stOld) == 0;
    if (bExisted && S_ISDIR(stOld.st_mode))
        return EISDIR;
    // This run holds the parameter file's lock: a save under its name would
    // wait for that lock for ever, and every program's load with it.
    struct stat stParam;
    if (bExisted && stat(KIV_PARAM_FILE, &stParam) == 0 && stParam.st_dev == stOld.st_dev &&
        stParam.st_ino == stOld.st_ino)
        return EBUSY;
    if (bExisted && !S_ISREG(stOld.st_mode)) {
        FILE* pFile = fopen(i_pszPath, "we");
        if (pFile == nullptr)
            return errno;
        bool bWritten = fwrite(i_strText.data(), 1, i_strText.size(), pFile) == i_strText.size();
        int s32Err = bWritten ? 0 : errno;
        if (fclose(pFile) != 0 && s32Err == 0)
            s32Err = errno;
        return s32Err;
    }
    // A link keeps pointing at the export: the file it names is replaced.
    std::string strTarget(i_pszPath);
    if (bExisted) {
        if (char* pszReal = realpath(i_pszPath, nullptr)) {
            strTarget = pszReal;
            free(pszReal);
        }
    }
    int s32Err = SaveFile(strTarget.c_str(), i_strText.data(), i_strText.size());
    // The save's lock created the file it could not fill: no export was
    // there before, and an empty one is none either.
    struct stat stNow;
    if (s32Err != 0 && !bExisted && stat(strTarget.c_str(), &stNow) == 0 && S_ISREG(stNow.st_mode) &&
        stNow.st_size == 0)
        unlink(strTarget.c_str());
    return s32Err;
}

enum { OPT_DEBUG = 0x100 };

} // namespace

int main(int argc, char* argv[])
{
    ReadBoardVersion();
    // Owned here, so that every return (-h, a usage error) frees the tree.
    std::unique_ptr<CParam> pModel(DetectModel());
    if (pModel == nullptr)
        return 1;
    pModel->BuildParamTree();

    static const option s_astOptions[] = {
        {"help", no_argument, nullptr, 'h'},        {"export", no_argument, nullptr, 'e'},
        {"import", no_argument, nullptr, 'i'},      {"xml", required_argument, nullptr, 'x'},
        {"debug", no_argument, nullptr, OPT_DEBUG}, {nullptr, 0, nullptr, 0},
    };
    bool bExport = false, bImport = false;
    const char* pszXmlPath = nullptr;
    opterr = 0; // other options are ignored
    int s32Opt;
    while ((s32Opt = getopt_long(argc, argv, "heix:", s_astOptions, nullptr)) != -1) {
        switch (s32Opt) {
        case 'h': PrintUsage(); return 0;
        case 'e': bExport = true; break;
        case 'i': bImport = true; break;
        case 'x': pszXmlPath = optarg; break;
        case OPT_DEBUG: g_bDebug = TRUE; break;
        default: break;
        }
    }
    if (bExport && bImport) {
        fprintf(stderr, " ERROR: -e can not work with -i\n\n");
        PrintUsage();
        return 1;
    }
    if ((bExport || bImport) && pszXmlPath == nullptr) {
        fprintf(stderr, " ERROR: -e or -i need -x\n\n");
        PrintUsage();
        return 1;
    }

    // Sockets are bound to the event thread; the tool never starts it.
    CEventThread objEventThread;
    CSocket::s_pEventThread = &objEventThread;

    int s32Result = 0;
    {
        // Locked from here until the object is gone, so the applications
        // never see a half-done import.
        CKivParamFile objParamFile(KIV_PARAM_FILE);
        objParamFile.Load();
        pModel->GetRoot()->LoadFromParamFile(&objParamFile);

        tinyxml2::XMLDocument objDoc(true, tinyxml2::PRESERVE_WHITESPACE);
        if (bImport && objParamFile.ParseFailed()) {
            // Saved after the import, the file would hold the model's keys
            // at their defaults and nothing else: every other setting of a
            // file with one fault in it would be gone. It stays for a person
            // to mend.
            fprintf(stderr, " ERROR: load %s failed <%s>, nothing imported, the file is left as it is.\n",
                    KIV_PARAM_FILE, objParamFile.LoadFailure().c_str());
            s32Result = 1;
        } else if (bExport) {
            objDoc.Clear();
            pModel->GetRoot()->ExportXml(&objDoc);
            tinyxml2::XMLPrinter objPrinter(nullptr, false);
            objDoc.Print(&objPrinter);
            int s32Err = WriteExport(pszXmlPath, std::string(objPrinter.CStr(), objPrinter.CStrSize() - 1));
            if (s32Err != 0) {
                fprintf(stderr, " ERROR: save the xml file %s failed <%s>.\n", pszXmlPath, strerror(s32Err));
                s32Result = 1;
            } else if (g_bDebug) {
                printf(" DEBUG: save the xml file %s ok\n", pszXmlPath);
            }
        } else if (bImport) {
            // An import file that cannot be read changes nothing; one that
            // reads but does not parse imports nothing, as its settings go.
            tinyxml2::XMLError eErr = LoadXmlFile(pszXmlPath, &objDoc);
            if (eErr == tinyxml2::XML_ERROR_FILE_NOT_FOUND || eErr == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED ||
                eErr == tinyxml2::XML_ERROR_FILE_READ_ERROR) {
                fprintf(stderr, " ERROR: load the xml file %s failed <%s>.\n", pszXmlPath, GetXmlErrorStr(eErr));
                s32Result = 1;
            }
        }
        if (bImport && s32Result == 0) {
            pModel->GetRoot()->ImportXml(&objDoc);
            pModel->GetRoot()->SaveToParamFile(&objParamFile);
            SInt32 s32Err = objParamFile.Save();
            if (s32Err != 0) {
                // Nothing changed for the applications: announce nothing.
                fprintf(stderr, " ERROR: save %s failed <%s>.\n", KIV_PARAM_FILE, GetXmlErrorStr(s32Err));
                s32Result = 1;
            } else {
                for (UInt32 u32Bit = EVENT_RECONNECT; u32Bit <= EVENT_LAST; u32Bit <<= 1) {
                    if (g_eEvents & u32Bit)
                        SendEvent(GetEventText(u32Bit));
                }
            }
        }
    }
    CSocket::s_pEventThread = nullptr;
    return s32Result;
}
