#include "qsokeep/restore_skips.h"

#include <optional>

#include "adif/restore_rules.h"

namespace qso {

namespace {

// The value of the field that starts `rest` if its tag is `tag`, and moves
// `rest` past it; nullopt when the record does not go on with that field.
// The declared length counts the value's bytes in the file, where each LF
// of the record text stands as CR LF.
std::optional<std::string_view> take_field(std::string_view& rest, std::string_view tag) {
    if (rest.size() < tag.size() + 3 || rest[0] != '<' || rest.substr(1, tag.size()) != tag ||
        rest[tag.size() + 1] != ':')
        return std::nullopt;
    std::size_t i = tag.size() + 2;
    std::size_t length = 0;
    const std::size_t digits = i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && i - digits < 10) {
        length = length * 10 + static_cast<std::size_t>(rest[i] - '0');
        ++i;
    }
    if (i == digits || i >= rest.size() || rest[i] != '>') return std::nullopt;
    const std::size_t start = i + 1;
    std::size_t end = start, in_file = 0;
    while (in_file < length && end < rest.size()) in_file += rest[end++] == '\n' ? 2 : 1;
    if (in_file != length) return std::nullopt;
    std::string_view value = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return value;
}

// The length of `value` (a value other than the address) as a restore gives
// it back: the control bytes that reading drops left out, and each LF that
// has no CR before it back as CR LF.
std::size_t read_back_length(std::string_view value) {
    std::size_t length = 0;
    unsigned char last = 0;
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (is_dropped_on_restore(b)) continue;
        if (b == '\n' && last != '\r') ++length;
        ++length;
        last = b;
    }
    return length;
}

std::string contacts(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " contact" : " contacts"); }

}  // namespace

void RestoreSkips::check(std::string_view record) noexcept {
    // Every record starts with these three fields, in this order.
    std::string_view rest = record;
    if (!take_field(rest, "qso_date")) return;
    const std::optional<std::string_view> time = take_field(rest, "time_on");
    const std::optional<std::string_view> call = take_field(rest, "call");
    if (!time || !call) return;
    const bool no_call = read_back_length(*call) == 0;
    const bool bad_time = !is_restorable_time_length(read_back_length(*time));
    without_callsign_ += no_call ? 1 : 0;
    with_bad_time_ += bad_time ? 1 : 0;
    skipped_ += (no_call || bad_time) ? 1 : 0;
}

std::string RestoreSkips::summary() const {
    if (skipped_ == 0) return {};
    std::string text = "A restore of this backup would skip ";
    text.append(contacts(skipped_)).append(":");
    if (without_callsign_ > 0) text.append(" ").append(std::to_string(without_callsign_)).append(" without a callsign");
    if (without_callsign_ > 0 && with_bad_time_ > 0) text.append(",");
    if (with_bad_time_ > 0) {
        text.append(" ").append(std::to_string(with_bad_time_));
        text.append(" whose time is not 4 or 6 characters long once its colons are removed");
    }
    text.append(". The backup holds them all.");
    return text;
}

}  // namespace qso
