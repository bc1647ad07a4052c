// Record folder and recording file names, shared by the TS recorder, the
// media recorder and playback.
//
// A recording is "<folder><number>_<width>x<height>.mpg": the number is
// written with at least three digits ("001", "010", "100", "1000"). Names
// found on a disk are outside input (anyone can put files on a USB disk), so
// they are read by one bounded parser with fixed field widths; a name that
// does not fit those widths is not a recording.
#ifndef RECORDER_RECFILENAME_H
#define RECORDER_RECFILENAME_H

#include <functional>

#include "baselib/ostypes.h"

// Folder used when the interface's hardware address cannot be read.
#define REC_DEFAULT_DIR "/mnt/pelvar_rec/"
// Room for a folder text and its NUL (the longest is 22 characters).
const UInt32 REC_DIR_SIZE = 30;
// Text fields of a name (width, height, extension) are read into areas of
// this size: at most 31 characters each.
const UInt32 REC_NAME_FIELD_SIZE = 32;

// How the folder was found.
enum E_REC_DIR_SOURCE {
    REC_DIR_FROM_MAC = 0, // from the interface's hardware address
    REC_DIR_NO_SOCKET,    // default folder: no socket for the request
    REC_DIR_NO_MAC,       // default folder: the address request failed
};

// Writes the record folder of interface i_pszEth into o_pszDir (i_u32Size
// bytes, at least REC_DIR_SIZE): "/mnt/%02X%02X%02X%02X%02X%02X_REC/" from
// the interface's hardware address, else REC_DEFAULT_DIR.
E_REC_DIR_SOURCE GetRecFileDirOf(const char* i_pszEth, char* o_pszDir, UInt32 i_u32Size);

// Formats the path of recording i_u64Seq into o_pszPath (i_u32Size bytes).
// Returns FALSE, with an empty text, when the path would not fit.
Bool FormatRecFileName(char* o_pszPath, UInt32 i_u32Size, const char* i_pszDir, UInt64 i_u64Seq, UInt32 i_u32Width,
                       UInt32 i_u32Height);

// What a recording's name says.
struct T_RecFileName {
    UInt64 u64Seq;
    char szWidth[REC_NAME_FIELD_SIZE];  // text between "_" and "x"
    char szHeight[REC_NAME_FIELD_SIZE]; // text between "x" and "."
};

// Reads a folder entry's name (NUL-terminated): decimal digits (at most 20,
// the value within 64 bits), "_", 1 to 31 characters other than "x", "x",
// 1 to 31 characters other than ".", ".", then exactly "mpg" up to the end
// of the name or a further ".". Returns TRUE for a recording and fills
// o_pstName (may be null).
Bool ParseRecFileName(const char* i_pszName, T_RecFileName* o_pstName);

// Calls i_fnEach (parsed name, entry name) for every recording in the
// folder, in the folder's order. Returns the number of recordings, or -1
// when the folder cannot be opened.
SInt32 ForEachRecFile(const char* i_pszDir, const std::function<void(const T_RecFileName&, const char*)>& i_fnEach);

#endif
