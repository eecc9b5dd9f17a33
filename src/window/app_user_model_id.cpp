#include "app_user_model_id.h"

#if defined(_WIN32)
#include <windows.h>

#include <memory>
#include <type_traits>
#endif

namespace folvane {

#if defined(_WIN32)

void announce_app_user_model_id() {
    // Looked up at run time: the function is missing from old shells, and a missing export
    // must not keep the program from starting.
    struct LibraryDeleter {
        void operator()(HMODULE module) const { FreeLibrary(module); }
    };
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryDeleter> shell32(
        LoadLibraryW(L"shell32.dll"));
    if (!shell32) return;
    using SetAppUserModelId = HRESULT(WINAPI*)(PCWSTR);
    const auto set_id = reinterpret_cast<SetAppUserModelId>(reinterpret_cast<void*>(
        GetProcAddress(shell32.get(), "SetCurrentProcessExplicitAppUserModelID")));
    if (set_id != nullptr) set_id(L"ombrial.Folvane.1.0");  // a failure changes nothing we rely on
}

#else

void announce_app_user_model_id() {}

#endif

}  // namespace folvane
