#include "platform/replacement_file.h"

#include <windows.h>

#include <random>
#include <utility>

#include "platform/paths.h"
#include "platform/read_only_file.h"
#include "platform/win32/wide_text.h"

namespace qso::platform {

namespace {

constexpr std::size_t kUniqueChars = 6;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Attributes a new version carries over from the old one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool is_unique_suffix(std::wstring_view s) {
    if (s.size() != kUniqueChars) return false;
    for (wchar_t c : s) {
        const bool alnum = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
        if (!alnum) return false;
    }
    return true;
}

void close_handle(void*& h) noexcept {
    if (h != kNoHandle) ::CloseHandle(std::exchange(h, kNoHandle));
}

bool set_basic_info(HANDLE h, DWORD attributes, const FILETIME* last_write) noexcept {
    FILE_BASIC_INFO info{};  // zero times: left as they are
    info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (last_write) {
        info.LastWriteTime.LowPart = last_write->dwLowDateTime;
        info.LastWriteTime.HighPart = static_cast<LONG>(last_write->dwHighDateTime);
    }
    return ::SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != 0;
}

}  // namespace

std::optional<ReplacementFile> ReplacementFile::create(std::string target, std::string temp_prefix,
                                                       std::string& error) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temp_prefix;
        for (std::size_t i = 0; i < kUniqueChars; ++i) name += kLetters[pick(random)];
        // Shared for reading only: while it is open nobody can delete or
        // write it, so a clean-up leaves it alone.
        HANDLE h = ::CreateFileW(win32::widen(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return ReplacementFile(std::move(target), std::move(name), h, kNoHandle);
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            error = win32::error_text(err);
            return std::nullopt;
        }
    }
    error = "no free temporary file name";
    return std::nullopt;
}

ReplacementFile::~ReplacementFile() {
    close_handle(handle_);
    if (!temp_.empty()) {
        try {
            const std::wstring temp = win32::widen(temp_);
            // A read-only copy refuses deletion until the attribute goes.
            ::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(temp.c_str());
        } catch (...) {
        }
    }
}

void ReplacementFile::fail() noexcept {
    const DWORD err = ::GetLastError();
    try {
        error_ = win32::error_text(err);
    } catch (...) {
    }
}

bool ReplacementFile::write(std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD put = 0;
        if (!::WriteFile(handle_, bytes.data(), want, &put, nullptr)) {
            fail();
            return false;
        }
        bytes.remove_prefix(put);
        written_ += put;
    }
    return true;
}

bool ReplacementFile::keep_permissions_of_target() noexcept {
    DWORD old = INVALID_FILE_ATTRIBUTES;
    try {
        old = ::GetFileAttributesW(win32::widen(target_).c_str());
    } catch (...) {
    }
    // No old file: the new one has the directory's inherited security, as
    // any new file there.
    if (old == INVALID_FILE_ATTRIBUTES || (old & kKeptAttributes) == 0) return true;
    if (set_basic_info(handle_, old & kKeptAttributes, nullptr)) return true;
    fail();
    return false;
}

bool ReplacementFile::take_permissions_and_time_of(const ReadOnlyFile& source) noexcept {
    BY_HANDLE_FILE_INFORMATION src{};
    if (::GetFileInformationByHandle(source.native_handle(), &src) &&
        set_basic_info(handle_, src.dwFileAttributes & (kKeptAttributes | FILE_ATTRIBUTE_READONLY),
                       &src.ftLastWriteTime))
        return true;
    fail();
    return false;
}

bool ReplacementFile::flush_to_disk() noexcept {
    if (::FlushFileBuffers(handle_)) return true;
    fail();
    return false;
}

bool ReplacementFile::finish_writing() noexcept {
    if (handle_ == kNoHandle || ::CloseHandle(std::exchange(handle_, kNoHandle))) return true;
    fail();
    return false;
}

bool ReplacementFile::replace_target() noexcept {
    // The handle shares no deletion, so it must go before the move.
    if (!finish_writing()) return false;
    try {
        if (!::MoveFileExW(win32::widen(temp_).c_str(), win32::widen(target_).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            fail();
            return false;
        }
    } catch (...) {
        return false;
    }
    temp_.clear();
    return true;
}

void remove_stale_replacements(const std::string& temp_prefix) noexcept {
    try {
        std::size_t name_start = temp_prefix.size();
        while (name_start > 0 && !is_separator(temp_prefix[name_start - 1])) --name_start;
        const std::wstring dir = win32::widen(temp_prefix.substr(0, name_start));
        const std::wstring name_prefix = win32::widen(temp_prefix.substr(name_start));
        WIN32_FIND_DATAW found{};
        HANDLE search = ::FindFirstFileExW((dir + name_prefix + L"*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) return;
        do {
            const std::wstring_view name(found.cFileName);
            if (name.size() < name_prefix.size() || name.substr(0, name_prefix.size()) != name_prefix ||
                !is_unique_suffix(name.substr(name_prefix.size())) ||
                (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
                continue;
            // Opened with no sharing at all, or not at all: a running
            // writer's file shares no deletion, so it stays.
            const std::wstring path = dir + std::wstring(name);
            HANDLE h = ::CreateFileW(path.c_str(), DELETE | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (h == INVALID_HANDLE_VALUE) continue;
            // A read-only leftover (a copy of a read-only file) must lose
            // the attribute before it can go.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                set_basic_info(h, found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY, nullptr);
            FILE_DISPOSITION_INFO dispose{TRUE};
            ::SetFileInformationByHandle(h, FileDispositionInfo, &dispose, sizeof dispose);
            ::CloseHandle(h);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    } catch (...) {
        // Only allocation can fail; the leftovers wait for the next run.
    }
}

}  // namespace qso::platform
