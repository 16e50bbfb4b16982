// The commands Windows runs at each login of the current user: the values
// of the user's own Run key, which needs no administrator's right.
//
// The registry is advapi32's, which the program does not import: it is
// loaded here, and only when the user asks for the start at login, so that
// the program as it always ran still imports only kernel32, user32 and the C
// runtime. advapi32 is one of the system's known DLLs, always taken from
// the system's own folder, so loading it by its bare name cannot pick up a
// file of that name in the program's folder.
#include "system/login_start.h"

#include <windows.h>

namespace {

constexpr const char* RUN_KEY = R"(Software\Microsoft\Windows\CurrentVersion\Run)";

struct Registry {
    decltype(&RegCreateKeyExA) createKey;
    decltype(&RegOpenKeyExA) openKey;
    decltype(&RegQueryValueExA) queryValue;
    decltype(&RegSetValueExA) setValue;
    decltype(&RegDeleteValueA) deleteValue;
    decltype(&RegEnumValueA) enumValue;
};
Registry g_registry = {};
HKEY g_listedKey = nullptr;  // the key LoginCommandAt goes through, opened at its first index

template <class F>
bool Find(HMODULE module, const char* name, F& function)
{
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

// ERROR_SUCCESS, or why advapi32's registry functions cannot be had. Each
// run of the program asks once.
LONG LoadRegistry()
{
    const HMODULE advapi32 = LoadLibraryA("advapi32.dll");
    if (advapi32 == nullptr)
        return static_cast<LONG>(GetLastError());
    Registry found = {};
    if (!Find(advapi32, "RegCreateKeyExA", found.createKey) || !Find(advapi32, "RegOpenKeyExA", found.openKey) ||
        !Find(advapi32, "RegQueryValueExA", found.queryValue) || !Find(advapi32, "RegSetValueExA", found.setValue) ||
        !Find(advapi32, "RegDeleteValueA", found.deleteValue) || !Find(advapi32, "RegEnumValueA", found.enumValue))
        return ERROR_PROC_NOT_FOUND;
    g_registry = found;
    return ERROR_SUCCESS;
}

// The Run key, with that access: made if a new profile lacks it when a
// start is recorded, only opened to read or take one away (nothing to take
// away is no reason to make it). The program ends right after its one use
// of the key, so the key is left to the system to close.
LONG OpenRunKey(REGSAM access, bool make, HKEY* key)
{
    if (const LONG loaded = LoadRegistry(); loaded != ERROR_SUCCESS)
        return loaded;
    if (make)
        return g_registry.createKey(HKEY_CURRENT_USER, RUN_KEY, 0, nullptr, 0, access, nullptr, key, nullptr);
    return g_registry.openKey(HKEY_CURRENT_USER, RUN_KEY, 0, access, key);
}

LoginOutcome Outcome(LONG error)
{
    if (error == ERROR_SUCCESS)
        return {LoginOutcome::Done, 0};
    if (error == ERROR_FILE_NOT_FOUND)
        return {LoginOutcome::Absent, 0};
    return {LoginOutcome::Failed, error};
}

}  // namespace

bool LoginCommandsHere()
{
    return true;
}

bool OwnProgramPath(char* path, std::size_t size)
{
    const DWORD length = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(size));
    return length > 0 && length < size;  // a path cut to fit fills the buffer
}

LoginOutcome RecordLoginCommand(const char* name, const char* command, bool* replaced)
{
    HKEY key = nullptr;
    if (const LONG opened = OpenRunKey(KEY_QUERY_VALUE | KEY_SET_VALUE, true, &key); opened != ERROR_SUCCESS)
        return {LoginOutcome::Failed, opened};
    *replaced = g_registry.queryValue(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    const LONG set = g_registry.setValue(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                                         static_cast<DWORD>(lstrlenA(command) + 1));
    return set == ERROR_SUCCESS ? LoginOutcome{LoginOutcome::Done, 0} : LoginOutcome{LoginOutcome::Failed, set};
}

LoginOutcome RemoveLoginCommand(const char* name)
{
    HKEY key = nullptr;
    if (const LONG opened = OpenRunKey(KEY_SET_VALUE, false, &key); opened != ERROR_SUCCESS)
        return Outcome(opened);
    return Outcome(g_registry.deleteValue(key, name));
}

LoginOutcome LoginCommandAt(std::uint32_t index, char* name, std::size_t nameSize, char* command,
                            std::size_t commandSize)
{
    if (index == 0) {
        if (const LONG opened = OpenRunKey(KEY_QUERY_VALUE, false, &g_listedKey); opened != ERROR_SUCCESS)
            return Outcome(opened);
    }
    const HKEY key = g_listedKey;
    DWORD nameLength = static_cast<DWORD>(nameSize);
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>(commandSize - 1);  // room for an end the value may lack
    const LONG read = g_registry.enumValue(key, index, name, &nameLength, nullptr, &type,
                                           reinterpret_cast<BYTE*>(command), &bytes);
    if (read == ERROR_NO_MORE_ITEMS)
        return {LoginOutcome::Absent, 0};
    if (read == ERROR_MORE_DATA || (read == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ)) {
        name[0] = '\0';  // not one of ours: ours are short strings
        return {LoginOutcome::Done, 0};
    }
    if (read != ERROR_SUCCESS)
        return {LoginOutcome::Failed, read};
    command[bytes] = '\0';
    return {LoginOutcome::Done, 0};
}

void MinimizeOwnConsole()
{
    if (const HWND console = GetConsoleWindow(); console != nullptr)
        ShowWindow(console, SW_SHOWMINNOACTIVE);
}
