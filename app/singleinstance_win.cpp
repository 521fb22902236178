// The lock on Windows: a named mutex in the session's namespace (no "Global\" prefix), so
// another user logged on at the same time runs a copy of their own. The handle is never
// closed; the system removes the mutex when the process ends.

#include "app/singleinstance.h"

#include <windows.h>

InstanceLock AcquireInstanceLock()
{
    // Not inheritable (no security attributes), so a started viewer does not keep it alive.
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, L"FOLIANT-listoverstka-single-instance");
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS) {
        if (mutex)
            ::CloseHandle(mutex);
        return InstanceLock::AlreadyRunning;
    }
    return mutex ? InstanceLock::Acquired : InstanceLock::Unavailable;
}
