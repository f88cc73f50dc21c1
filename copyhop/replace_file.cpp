#include "copyhop/replace_file.h"

#include <array>
#include <cstddef>

#include "platform/file_status.h"
#include "platform/paths.h"
#include "platform/read_only_file.h"
#include "platform/replacement_file.h"

namespace qso::filehelpers {

namespace {

// A short fixed name: a long target name must not push it over the system's
// longest file name.
constexpr std::string_view kTempName = ".copyhop-";

bool replace_file_impl(const std::string& source, const std::string& target) {
    std::optional<platform::ReadOnlyFile> in = platform::ReadOnlyFile::open_regular(source);
    if (!in) return false;

    // Two names of one file (the same directory twice, a hard or symbolic
    // link): writing would only risk the file, so leave it alone.
    const std::optional<platform::FileIdentity> src = in->identity();
    const std::optional<platform::FileIdentity> dst = platform::identity_of(target);
    if (!src || (dst && *dst == *src)) return false;
    // A read-only target stays, for root too (on POSIX the rename would
    // replace it, since it needs only the directory).
    if (dst && platform::is_read_only(target)) return false;

    const std::string temp_prefix = platform::directory_of(target) + std::string(kTempName);
    platform::remove_stale_replacements(temp_prefix);
    std::string error;
    std::optional<platform::ReplacementFile> tmp = platform::ReplacementFile::create(target, temp_prefix, error);
    if (!tmp) return false;
    std::array<char, 64 * 1024> buf;
    for (;;) {
        const std::optional<std::size_t> n = in->read(buf.data(), buf.size());
        if (!n) return false;
        if (*n == 0) break;
        if (!tmp->write(std::string_view(buf.data(), *n))) return false;
    }
    // Attributes and time last: writing would move the modification time.
    return tmp->take_permissions_and_time_of(*in) && tmp->flush_to_disk() && tmp->replace_target();
}

}  // namespace

bool replace_file(const std::string& source, const std::string& target) noexcept {
    try {
        return replace_file_impl(source, target);
    } catch (...) {
        // Only allocation can throw; the guards have already cleaned up.
        return false;
    }
}

}  // namespace qso::filehelpers
