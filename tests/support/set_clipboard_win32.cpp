// set_clipboard TEXT: puts TEXT on the clipboard as Unicode text, as a user
// copying it in another program would.
#include <windows.h>

#include <cstring>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const std::size_t bytes = (std::wcslen(argv[1]) + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return 1;
    std::memcpy(::GlobalLock(memory), argv[1], bytes);
    ::GlobalUnlock(memory);
    if (!::OpenClipboard(nullptr)) {
        ::GlobalFree(memory);
        return 1;
    }
    ::EmptyClipboard();
    // The clipboard owns the memory once it is set.
    const bool set = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    ::CloseClipboard();
    if (!set) ::GlobalFree(memory);
    return set ? 0 : 1;
}
