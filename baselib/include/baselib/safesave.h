// Saving a file so that a crash or a full disk mid-save can never lose it:
// the new text goes to a temporary file "<path>.tmpXXXXXX" in the same
// folder, is synced, and is renamed over the path (then the folder is
// synced), so the path always names either the old or the new text.
//
// Writers and loaders of one file take its exclusive flock first
// (LockFile); a save made while the lock is held cannot collide with
// another. A save killed mid-way leaves its temporary file beside the intact
// one; whoever next holds the lock removes such leftovers, which no live
// writer can own then.
#ifndef BASELIB_SAFESAVE_H
#define BASELIB_SAFESAVE_H

#include <cstddef>

#include "baselib/ostypes.h"

// Fatal for a thread that holds the parameter table's lock (paramtable.h: a
// file's lock always comes first). LockFile checks it, and so does every load
// and save of a file object that already holds its file's lock, so the order
// is checked at each of them, not only where the lock is first taken.
void CheckFileLockOrder();
// Opens (creating, mode 0644) the path and takes its exclusive lock, waiting
// for another holder; returns the descriptor once the path still names the
// file that was locked (a writer may have renamed a new one over it
// meanwhile), or -1 (logged). Fatal under the parameter table's lock
// (CheckFileLockOrder).
SInt32 LockFile(const char* i_pszPath);
// Removes the temporary files that killed saves of the path left. The caller
// holds the path's lock.
void RemoveSaveLeftovers(const char* i_pszPath);
// Replaces the contents of the path whose lock i_s32LockedFd holds (its mode
// is kept). On success returns 0 and the descriptor of the new file, locked
// before it became visible so the lock carries over without a gap (the old
// descriptor stays the caller's to close); on failure the errno value, the
// file unchanged, no temporary file left and *o_ps32NewFd -1.
SInt32 SaveLocked(const char* i_pszPath, SInt32 i_s32LockedFd, const void* i_pData, size_t i_szLen,
                  SInt32* o_ps32NewFd);
// Takes the lock, removes leftovers, saves and lets go of the lock: for
// files only ever written whole. 0 or the errno value (logged).
SInt32 SaveFile(const char* i_pszPath, const void* i_pData, size_t i_szLen);

#endif
