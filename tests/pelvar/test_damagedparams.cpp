// The encoder-recorder's routines that load the parameter file, change it
// and save it, against a damaged file: text cut short, text that is no XML,
// a file that is there but cannot be opened (a folder in its place, no
// descriptor left). None writes the file (defaults or one key over nothing
// would replace every other setting): each says so in its log and leaves
// the file as it was.
#include <functional>
#include <string>

#include "common/programstart.h"

#include "controltestutil.h"
#include "damagedparamfile.h"
#include "logcapture.h"
#include "testselect.h"

namespace {
::testing::Environment* const g_pEnv = KIV_ADD_TEST_ENVIRONMENT(new CEncoderEnvironment);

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
        const char* pszLog;                         // its error line (priority 300)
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
        SCOPED_TRACE(stSite.pszSite);
        ExpectEachDamageLeftAlone(stSite.fnRun, stSite.pszLog);
    }
}
