#include "platform/file_status.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/wide_text.h"

namespace qso::platform {

namespace {

DWORD attributes_of(const std::string& path) noexcept {
    try {
        return ::GetFileAttributesW(win32::widen(path).c_str());
    } catch (...) {
        return INVALID_FILE_ATTRIBUTES;
    }
}

// The attributes of what a link points to: opening the path follows it.
DWORD followed_attributes_of(const std::string& path) noexcept {
    try {
        HANDLE h = ::CreateFileW(win32::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL ok = ::GetFileInformationByHandle(h, &info);
        ::CloseHandle(h);
        return ok ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
    } catch (...) {
        return INVALID_FILE_ATTRIBUTES;
    }
}

}  // namespace

std::optional<FileIdentity> identity_of(const std::string& path) noexcept {
    try {
        HANDLE h = ::CreateFileW(win32::widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::nullopt;
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL ok = ::GetFileInformationByHandle(h, &info);
        ::CloseHandle(h);
        if (!ok) return std::nullopt;
        return FileIdentity{info.dwVolumeSerialNumber,
                            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    } catch (...) {
        return std::nullopt;
    }
}

std::string final_path_of(const std::string& path) {
    const DWORD own = attributes_of(path);
    if (own == INVALID_FILE_ATTRIBUTES || !(own & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    HANDLE h = ::CreateFileW(win32::widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;  // a link to nothing yet: replaced as it stands
    std::wstring name(32768, L'\0');
    const DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(h);
    if (n == 0 || n >= name.size()) return path;
    name.resize(n);
    // \\?\C:\dir\file or \\?\UNC\server\share\file
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0) name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0) name = name.substr(4);
    return win32::narrow(name);
}

EntryKind kind_of(const std::string& path) noexcept {
    const DWORD a = followed_attributes_of(path);
    if (a == INVALID_FILE_ATTRIBUTES) return EntryKind::none;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
    return (a & FILE_ATTRIBUTE_DEVICE) ? EntryKind::other : EntryKind::regular;
}

std::optional<std::string> lookup_failure(const std::string&) { return std::nullopt; }

bool file_exists(const std::string& path) noexcept {
    const DWORD a = followed_attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_read_only(const std::string& path) noexcept {
    const DWORD a = followed_attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

bool may_write(const std::string& path) noexcept { return !is_read_only(path); }

bool entry_is_read_only(const std::string& path) noexcept {
    const DWORD a = attributes_of(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
           !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool remove_file(const std::string& path) noexcept {
    // DeleteFileW removes a file or a symbolic link itself; it refuses
    // directories and read-only files.
    try {
        return ::DeleteFileW(win32::widen(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace qso::platform
