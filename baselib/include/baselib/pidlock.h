// The appliance programs' single-instance lock on their pid file.
#ifndef BASELIB_PIDLOCK_H
#define BASELIB_PIDLOCK_H

// Opens the pid file for reading and writing (created if missing, never
// truncated on open), takes an exclusive flock without waiting, and only
// then empties it and writes the decimal pid, so a second start never wipes
// the running instance's pid. The descriptor stays open, holding the lock,
// for the life of the process (close-on-exec, so children started with
// system() never keep it).
// False when the file cannot be opened ("open pid file failed: %s" logged)
// or another process holds the lock ("process allready started" on standard
// output); the program then exits with 1. A failed pid write is logged
// ("write pid file failed: %s") and still counts as taken.
bool TakePidLock(const char* i_pszPath);

#endif
