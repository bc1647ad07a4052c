/*
 * Turns a received message into a run of the event script. EventCallback builds the command text
 * with the model name of g_eDEVType, splits it into words and starts them as a program. It returns
 * only when the script has ended, so a slow script holds up its caller.
 */
#include "eventcommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include "devicetype.h"

namespace {
// The child only execs or ends: with vfork() it shares this frame until then.
pid_t Spawn(char* const* i_ppszArgv)
{
    // The parent stands still until the child has called execvp or _exit, so i_ppszArgv stays
    // valid for it.
    pid_t pid = vfork();
    if (pid == 0) {
        execvp(i_ppszArgv[0], i_ppszArgv);
        _exit(127);
    }
    return pid;
}
} // namespace

std::string BuildEventCommand(SInt32 i_s32DevType, const char* i_pszMessage)
{
    char szCommand[EVENT_COMMAND_SIZE];
    memset(szCommand, 0, sizeof(szCommand));
    const char* pszModel = GetDeviceTypeName(i_s32DevType);
    if (!pszModel)
        printf("unknown device type g_eDEVType=%d\n", i_s32DevType);
    // The model's blank depends on the model, so an unknown type leaves no double gap. Longer text
    // is cut, not refused.
    snprintf(szCommand, sizeof(szCommand), "%s %s%s%s", EVENT_SCRIPT, pszModel ? pszModel : "", pszModel ? " " : "",
             i_pszMessage ? i_pszMessage : "");
    return szCommand;
}

std::vector<std::string> SplitCommandWords(const std::string& i_strCommand)
{
    static const char* const BLANKS = " \t\n\r";
    std::vector<std::string> vecWords;
    size_t u32Pos = i_strCommand.find_first_not_of(BLANKS);
    while (u32Pos != std::string::npos) {
        size_t u32End = i_strCommand.find_first_of(BLANKS, u32Pos);
        // For the last word u32End is npos, which substr takes as "to the end"; the next search
        // then starts at npos, finds nothing and ends the loop.
        vecWords.push_back(i_strCommand.substr(u32Pos, u32End == std::string::npos ? u32End : u32End - u32Pos));
        u32Pos = i_strCommand.find_first_not_of(BLANKS, u32End);
    }
    return vecWords;
}

SInt32 RunCommandWords(const std::vector<std::string>& i_vecWords)
{
    // Without a first word there is no program to start.
    if (i_vecWords.empty())
        return 1;
    // Everything the child needs is made before the fork: after vfork() it
    // may only exec or _exit.
    std::vector<char*> vecArgv;
    // The pointers refer to the caller's strings, which are not copied.
    for (const std::string& strWord : i_vecWords)
        vecArgv.push_back(const_cast<char*>(strWord.c_str()));
    vecArgv.push_back(nullptr);
    SInt32 s32Status = -1;
    pid_t pid = Spawn(vecArgv.data());
    if (pid < 0) {
        printf("my_system vfork err \n");
    } else {
        int s32Wait = 0;
        pid_t waited;
        // A signal can interrupt the wait; giving up then would leave the child unreaped.
        while ((waited = waitpid(pid, &s32Wait, 0)) < 0 && errno == EINTR) {
        }
        // This is the raw wait status, so exit code 127 appears as 32512 (127 * 256).
        s32Status = waited == pid ? s32Wait : -1;
    }
    printf("my_system status = %d\n", s32Status);
    return s32Status;
}

void EventCallback(const char* i_pszMessage)
{
    std::string strCommand = BuildEventCommand(g_eDEVType, i_pszMessage);
    printf("fork cmd=%s\n", strCommand.c_str());
    RunCommandWords(SplitCommandWords(strCommand));
}
