#include "platform/read_only_file.h"

#include <windows.h>

#include <utility>

#include "platform/win32/wide_text.h"

namespace qso::platform {

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    // Others may go on reading, writing or renaming the file meanwhile, as
    // they may on Linux. A directory cannot be opened without
    // FILE_FLAG_BACKUP_SEMANTICS, so it is refused here.
    HANDLE h = ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    ReadOnlyFile file(h);
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::SetLastError(ERROR_SUCCESS);  // no system error: not a disk file
        return std::nullopt;
    }
    return file;
}

std::optional<ReadOnlyFile> ReadOnlyFile::open_regular(const std::string& path, std::string* error) {
    // A disk file is all open() accepts on Windows.
    std::optional<ReadOnlyFile> file = open(path);
    if (!file && error) {
        const DWORD err = ::GetLastError();
        *error = err == ERROR_SUCCESS ? std::string("not a regular file") : win32::error_text(err);
    }
    return file;
}

void ReadOnlyFile::close() noexcept {
    if (handle_ != kNoHandle) ::CloseHandle(std::exchange(handle_, kNoHandle));
}

std::optional<std::size_t> ReadOnlyFile::read(char* buf, std::size_t capacity) noexcept {
    if (handle_ == kNoHandle || capacity == 0) return 0;
    DWORD got = 0;
    // ReadFile takes a 32-bit count; the reader asks for far less anyway.
    const DWORD want = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    if (::ReadFile(handle_, buf, want, &got, nullptr)) return got;
    try {
        error_ = win32::error_text(::GetLastError());
    } catch (...) {
    }
    return std::nullopt;
}

bool ReadOnlyFile::rewind() noexcept {
    LARGE_INTEGER zero{};
    return handle_ != kNoHandle && ::SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN);
}

std::optional<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, char* buf, std::size_t capacity) noexcept {
    if (handle_ == kNoHandle || capacity == 0) return 0;
    // An explicit offset moves the file position on Windows: keep read()'s.
    LARGE_INTEGER zero{}, position{};
    if (!::SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) return std::nullopt;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    DWORD got = 0;
    const BOOL ok = ::ReadFile(handle_, buf, want, &got, &at);
    const DWORD err = ::GetLastError();
    ::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN);
    if (ok || err == ERROR_HANDLE_EOF) return ok ? got : 0;
    try {
        error_ = win32::error_text(err);
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<FileIdentity> ReadOnlyFile::identity() const noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle_ == kNoHandle || !::GetFileInformationByHandle(handle_, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileStamp> ReadOnlyFile::stamp() const noexcept {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle_ == kNoHandle || !::GetFileInformationByHandle(handle_, &info)) return std::nullopt;
    return FileStamp{{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
                     (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     static_cast<std::int64_t>((static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                               info.ftLastWriteTime.dwLowDateTime)};
}

std::optional<std::uint64_t> ReadOnlyFile::size() noexcept {
    LARGE_INTEGER size{};
    if (handle_ == kNoHandle || !::GetFileSizeEx(handle_, &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace qso::platform
