#include "platform/stream_file.h"

#include <windows.h>

#include <utility>

#include "platform/win32/wide_text.h"

namespace qso::platform {

std::optional<StreamFile> StreamFile::open_existing(const std::string& path, std::string& error) {
    HANDLE h = INVALID_HANDLE_VALUE;
    try {
        h = ::CreateFileW(win32::widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    } catch (...) {
        error = "the name cannot be turned into UTF-16";
        return std::nullopt;
    }
    if (h == INVALID_HANDLE_VALUE) {
        error = win32::error_text(::GetLastError());
        return std::nullopt;
    }
    return StreamFile(h);
}

StreamFile::StreamFile(StreamFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

StreamFile::~StreamFile() {
    if (handle_ != kNoHandle) ::CloseHandle(handle_);
}

bool StreamFile::write(std::string_view bytes, std::string& error) noexcept {
    while (!bytes.empty()) {
        // WriteFile takes at most 4 GiB less one byte at a time.
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!::WriteFile(handle_, bytes.data(), chunk, &written, nullptr)) {
            try {
                error = win32::error_text(::GetLastError());
            } catch (...) {
            }
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool StreamFile::close(std::string& error) noexcept {
    if (handle_ == kNoHandle || ::CloseHandle(std::exchange(handle_, kNoHandle))) return true;
    try {
        error = win32::error_text(::GetLastError());
    } catch (...) {
    }
    return false;
}

}  // namespace qso::platform
