#pragma once
// One copy of the program per logon. The lock is taken once at start and held until the
// process ends; the operating system drops it however the process ends (kill -9 included).

enum class InstanceLock {
    Acquired,       // this process is the first copy and now holds the lock
    AlreadyRunning, // another copy of this user holds the lock: refuse the start
    Unavailable     // the lock could not be set up at all: start anyway
};

// Takes the lock. Only AlreadyRunning refuses the start.
InstanceLock AcquireInstanceLock();
