#include "platform/os_version.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace sonavel {

std::optional<int> windowsMajorVersion() {
#ifdef _WIN32
    // GetVersionEx lies on manifest-less programs since Windows 8; the kernel's own answer does not.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        if (auto get = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"))) {
            OSVERSIONINFOW info{};
            info.dwOSVersionInfoSize = sizeof(info);
            if (get(&info) == 0)
                return static_cast<int>(info.dwMajorVersion);
        }
    }
    return std::nullopt;
#else
    return std::nullopt;
#endif
}

} // namespace sonavel
