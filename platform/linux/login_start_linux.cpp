// Linux has no commands run at login for this program: a tablet starts when
// its adapter is plugged in, by the service that tablet-bridge-autostart
// sets up. The program says so; nothing here is ever carried out.
#include "system/login_start.h"

bool LoginCommandsHere()
{
    return false;
}

bool OwnProgramPath(char*, std::size_t)
{
    return false;
}

LoginOutcome RecordLoginCommand(const char*, const char*, bool* replaced)
{
    *replaced = false;
    return {LoginOutcome::Failed, 0};
}

LoginOutcome RemoveLoginCommand(const char*)
{
    return {LoginOutcome::Failed, 0};
}

LoginOutcome LoginCommandAt(std::uint32_t, char*, std::size_t, char*, std::size_t)
{
    return {LoginOutcome::Absent, 0};
}

// A Linux program started by the service has no window of its own.
void MinimizeOwnConsole()
{
}
