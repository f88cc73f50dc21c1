#include "platform/file_names.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qso::platform {

LinkOutcome make_hard_link(const std::string& existing, const std::string& new_name, std::string& error) noexcept {
    try {
        if (::CreateHardLinkW(win32::widen(new_name).c_str(), win32::widen(existing).c_str(), nullptr))
            return LinkOutcome::made;
        const DWORD err = ::GetLastError();
        error = win32::error_text(err);
        switch (err) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return LinkOutcome::name_taken;
        case ERROR_FILE_NOT_FOUND:
            return LinkOutcome::source_missing;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_TOO_MANY_LINKS:
        case ERROR_NOT_SAME_DEVICE:
            return LinkOutcome::unsupported;
        default:
            return LinkOutcome::failed;
        }
    } catch (...) {
        return LinkOutcome::failed;
    }
}

bool rename_replacing(const std::string& from, const std::string& to, std::string& error) noexcept {
    try {
        if (::MoveFileExW(win32::widen(from).c_str(), win32::widen(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        error = win32::error_text(::GetLastError());
    } catch (...) {
    }
    return false;
}

void sync_directory_of(const std::string&) noexcept {}

FileHold::FileHold(const std::string&) noexcept {}

FileHold::~FileHold() = default;

}  // namespace qso::platform
