// The exchange lock and the host's wake-up of the Python bridge.
#include "runtime.h"

// A semaphore that is not open (before start, after stop) fails every wait.
static int wait_result(bool taken) { return taken ? 0 : 1; }

int LockPython() { return wait_result(plat_sem_wait(&python_sem_object)); }

int TryLockPython() { return plat_sem_try_take(&python_sem_object) ? 1 : 0; }

int UnLockPython() { return plat_sem_release(&python_sem_object) ? 1 : 0; }

int WaitPythonCommands()
{
    return wait_result(plat_sem_wait(&python_wait_sem_object));
}

int UnBlockPythonCommands()
{
    return plat_sem_release(&python_wait_sem_object) ? 1 : 0;
}
