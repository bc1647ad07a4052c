/*
 * Prints what the program running on the board has published, through two simctl sub-commands.
 * MediaCommand fetches the whole state text and prints it with its publisher's pid, or cuts one
 * section out of it by heading. ViCommand probes the capture channels by number and prints the
 * newest ring entry of each that has one. Results go to stdout and complaints to stderr; status 2
 * means bad arguments, 1 that there was nothing to show.
 */
#include "mediacmd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mediastateregion.h"
#include "viregion.h"

const char* const g_pszMediaUsage = "       simctl media show [UNIT]\n"
                                    "       simctl vi show\n";

namespace {
// Each heading must match the published text exactly, minus the colon, or its short name finds
// nothing.
const struct {
    const char* pszShort;
    const char* pszHeading;
} SECTIONS[] = {
    {"vi", "video input"},   {"vpss", "processing groups"}, {"venc", "video encoders"},     {"vdec", "video decoders"},
    {"vo", "outputs"},       {"ai", "audio input"},         {"ao", "audio output"},         {"hdmi", "hdmi"},
    {"fb", "frame buffers"}, {"bind", "bindings"},          {"mmz", "media memory blocks"},
};

// A section's heading is a line of its own ending in ':' that does not
// start with a blank; its lines follow, indented, up to the next heading.
std::string Section(const std::string& i_strState, const std::string& i_strHeading, bool* o_pbFound)
{
    // Asked for "hdmi", the text "vo:\n  a\nhdmi:\n  b\n" gives "hdmi:\n  b\n": the heading is
    // part of the result. o_pbFound tells a missing section from one that has no lines.
    std::string strOut;
    bool bIn = false;
    *o_pbFound = false;
    size_t uAt = 0;
    while (uAt < i_strState.size()) {
        size_t uEnd = i_strState.find('\n', uAt);
        if (uEnd == std::string::npos)
            uEnd = i_strState.size();
        std::string strLine = i_strState.substr(uAt, uEnd - uAt);
        // For a last line without a newline this lands one past the size, which ends the loop.
        uAt = uEnd + 1;
        bool bHeading = !strLine.empty() && strLine[0] != ' ' && strLine.back() == ':';
        if (bHeading) {
            // Any other heading clears the flag, so a section stops where the next one starts.
            bIn = strLine == i_strHeading + ":";
            *o_pbFound = *o_pbFound || bIn;
        }
        if (bIn)
            strOut += strLine + "\n";
    }
    return strOut;
}
} // namespace

int MediaCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    if (i_argc < 1 || strcmp(i_argv[0], "show") != 0) {
        fprintf(stderr, "usage: simctl media show [UNIT]\n");
        return 2;
    }
    std::string strState;
    T_MediaStateHeader stHeader;
    if (!ReadMediaState(io_objBoard, strState, &stHeader)) {
        fprintf(stderr, "simctl: no program on this board has published its media state\n");
        return 1;
    }
    if (i_argc == 1) {
        printf("media state of pid %d (publication %llu):\n%s", stHeader.s32Pid,
               (unsigned long long)stHeader.u64Sequence, strState.c_str());
        return 0;
    }
    std::string strUnit;
    // Joins the words with single blanks, so an unquoted audio output works like a quoted one.
    for (int i = 1; i < i_argc; ++i)
        strUnit += std::string(i > 1 ? " " : "") + i_argv[i];
    // A unit that matches no short name stays as typed and is looked up as a heading.
    for (const auto& stSection : SECTIONS) {
        if (strUnit == stSection.pszShort)
            strUnit = stSection.pszHeading;
    }
    bool bFound = false;
    std::string strOut = Section(strState, strUnit, &bFound);
    if (!bFound) {
        fprintf(stderr, "simctl: no media unit <%s> in the published state\n", strUnit.c_str());
        return 1;
    }
    fputs(strOut.c_str(), stdout);
    return 0;
}

int ViCommand(CBoardFile& io_objBoard, int i_argc, char** i_argv)
{
    if (i_argc != 1 || strcmp(i_argv[0], "show") != 0) {
        fprintf(stderr, "usage: simctl vi show\n");
        return 2;
    }
    // More channels than any board captures with.
    const int MAX_CHANNELS = 32;
    int s32Shown = 0;
    // A channel that can't be read is skipped, not taken as the end, so gaps in the numbering do
    // no harm.
    for (int s32Chn = 0; s32Chn < MAX_CHANNELS; ++s32Chn) {
        T_ViCaptureRing stRing;
        if (!ReadViCapture(io_objBoard, s32Chn, &stRing))
            continue;
        // Entry n (from 0) sits at n modulo the ring size: with a ring of 8 and a count of 11, the
        // newest is entry 10 at index 2.
        const T_ViCapture& stNewest = stRing.astEntries[(stRing.u64Count - 1) % VI_CAPTURE_RING];
        printf("vi %d: frame %u captured at %llu us, %llu frames\n", s32Chn, stNewest.u32Frame,
               (unsigned long long)stNewest.u64CaptureUs, (unsigned long long)stRing.u64Count);
        ++s32Shown;
    }
    if (s32Shown == 0) {
        fprintf(stderr, "simctl: no capture channel on this board has captured a frame\n");
        return 1;
    }
    return 0;
}
