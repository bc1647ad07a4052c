// The encoder-recorder's routines that load the parameter file, change it
// and save it, against a damaged file: text cut short, text that is no XML,
// a file that is there but cannot be opened (a folder in its place, no
// descriptor left). None writes the file (defaults or one key over nothing
// would replace every other setting): each says so in its log and leaves
// the file as it was.
#include "controltestutil.h"

#include "common/programstart.h"
#include "logcapture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
::testing::Environment* const g_pEnv = ::testing::AddGlobalTestEnvironment(new CEncoderEnvironment);

enum E_DamageKind { DAMAGE_TEXT, DAMAGE_FOLDER, DAMAGE_NO_DESCRIPTOR };

struct T_Damage {
    const char* pszName;
    E_DamageKind eKind;
    const char* pszText; // the file's text (none for a folder)
};

const T_Damage DAMAGES[] = {
    {"cut short", DAMAGE_TEXT, "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"source_select\" TYPE=\"string\">hdm"},
    {"no XML", DAMAGE_TEXT, "source_select=hdmi1\n<<<"},
    {"a folder in its place", DAMAGE_FOLDER, nullptr},
    // A sound file that cannot be opened while the process has no
    // descriptor left.
    {"no descriptor left", DAMAGE_NO_DESCRIPTOR,
     "<CONFIGURATION><CHANNEL_1><PARAM NAME=\"source_select\" TYPE=\"string\">hdmi2</PARAM></CHANNEL_1>"
     "</CONFIGURATION>\n"},
};

// What the file's place holds: its text, or "<folder>".
std::string Held()
{
    struct stat stPlace;
    if (stat(KIV_PARAM_FILE, &stPlace) == 0 && S_ISDIR(stPlace.st_mode))
        return "<folder>";
    std::ifstream objIn(KIV_PARAM_FILE);
    std::stringstream objText;
    objText << objIn.rdbuf();
    return objText.str();
}

void Damage(const T_Damage& i_stDamage)
{
    unlink(KIV_PARAM_FILE);
    rmdir(KIV_PARAM_FILE);
    if (i_stDamage.eKind == DAMAGE_FOLDER) {
        ASSERT_EQ(mkdir(KIV_PARAM_FILE, 0755), 0);
        return;
    }
    std::ofstream objOut(KIV_PARAM_FILE);
    objOut << i_stDamage.pszText;
}

// Runs i_fnRun with every descriptor the process may open in use: the
// soft limit brought down to just above the highest one open, the rest
// taken, all put back afterwards.
void WithoutDescriptors(const std::function<void()>& i_fnRun)
{
    struct rlimit stSaved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &stSaved), 0);
    int s32Highest = 0;
    for (int s32Fd = 0; s32Fd < 4096; ++s32Fd) {
        if (fcntl(s32Fd, F_GETFD) >= 0)
            s32Highest = s32Fd;
    }
    struct rlimit stLow = {static_cast<rlim_t>(s32Highest + 16), stSaved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &stLow), 0);
    std::vector<int> vecTaken;
    for (int s32Fd = dup(0); s32Fd >= 0; s32Fd = dup(0))
        vecTaken.push_back(s32Fd);
    const int s32Errno = errno;
    i_fnRun();
    for (int s32Fd : vecTaken)
        close(s32Fd);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &stSaved), 0);
    EXPECT_EQ(s32Errno, EMFILE);
}

class DamagedParams : public CControlTest
{
protected:
    void TearDown() override
    {
        rmdir(KIV_PARAM_FILE);
        CControlTest::TearDown();
    }
};
} // namespace

TEST_F(DamagedParams, EveryLoadEditSaveLeavesTheFileAlone)
{
    const struct {
        const char* pszSite;
        std::function<void(const T_Damage&)> fnRun; // runs the routine, checks its result
        const char* pszLog;                           // its error line (priority 300)
    } astSites[] = {
        {"plug detector", [this](const T_Damage&) { m_pPlug->ProcessNewPlug(1); },
         "######parse the xml failed, plug list"},
        {"work mode entry", [this](const T_Damage&) { EXPECT_FALSE(m_pEnc->SetConfWorkMode(2)); },
         "SetConfWorkMode config err"},
        // A file that does not parse: the program runs on its defaults; one
        // that cannot be opened did not load at all.
        {"program start-up",
         [](const T_Damage& i_stDamage) {
             EXPECT_EQ(LoadProgramParams(EncRecBuild().pParamDefaults), i_stDamage.eKind == DAMAGE_TEXT);
         },
         "parse the xml failed"},
    };
    for (const auto& stSite : astSites) {
        for (const T_Damage& stDamage : DAMAGES) {
            SCOPED_TRACE(std::string(stSite.pszSite) + ", " + stDamage.pszName);
            ASSERT_NO_FATAL_FAILURE(Damage(stDamage));
            const std::string strBefore = Held();
            CLogCapture objLog;
            if (stDamage.eKind == DAMAGE_NO_DESCRIPTOR)
                WithoutDescriptors([&] { stSite.fnRun(stDamage); });
            else
                stSite.fnRun(stDamage);
            EXPECT_EQ(Held(), strBefore);
            EXPECT_GE(objLog.Count(300, stSite.pszLog), 1u);
        }
    }
}
