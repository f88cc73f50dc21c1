#include "adif/standard_fields.h"

#include "adif/enumerations.h"
#include "adif/windows1252.h"
#include "common/text.h"

namespace qso::adif {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

int number_of(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

bool date_value(std::string_view s, std::string& out) {
    std::string digits;
    if (s.size() == 10 && s[4] == '/' && s[7] == '/') {
        digits.append(s.substr(0, 4)).append(s.substr(5, 2)).append(s.substr(8, 2));
    } else if (s.size() == 8) {
        digits.assign(s);
    } else {
        return false;
    }
    if (!all_digits(digits)) return false;
    const int y = number_of(digits.substr(0, 4)), m = number_of(digits.substr(4, 2)),
              d = number_of(digits.substr(6, 2));
    // The standard's dates start in 1930.
    if (y < 1930 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return false;
    out = std::move(digits);
    return true;
}

bool time_value(std::string_view s, std::string& out) {
    std::string digits;
    if ((s.size() == 8 && s[2] == ':' && s[5] == ':') || (s.size() == 5 && s[2] == ':')) {
        for (char c : s)
            if (c != ':') digits += c;
        // Only the colons at their places were taken out.
        if (digits.size() != (s.size() == 8 ? 6u : 4u)) return false;
    } else if (s.size() == 6 || s.size() == 4) {
        digits.assign(s);
    } else {
        return false;
    }
    if (!all_digits(digits)) return false;
    if (number_of(digits.substr(0, 2)) > 23 || number_of(digits.substr(2, 2)) > 59) return false;
    if (digits.size() == 6 && number_of(digits.substr(4, 2)) > 59) return false;
    out = std::move(digits);
    return true;
}

bool frequency_value(std::string_view s, std::string& out) {
    std::size_t digits = 0, points = 0;
    for (char c : s) {
        if (is_digit(c)) ++digits;
        else if (c == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1) return false;
    out.assign(s);
    return true;
}

// The highest entity code of the DXCC list (deleted entities included; the
// list has gaps, which are not checked here).
constexpr int kLastDxccEntity = 522;

bool dxcc_value(std::string_view s, std::string& out) {
    if (s.empty() || !all_digits(s)) return false;
    const std::size_t first = s.find_first_not_of('0');
    const std::string_view digits = first == std::string_view::npos ? std::string_view("0") : s.substr(first);
    if (digits.size() > 3 || number_of(digits) > kLastDxccEntity) return false;
    out.assign(digits);
    return true;
}

bool grid_value(std::string_view s, std::string& out) {
    if (s.size() != 2 && s.size() != 4 && s.size() != 6 && s.size() != 8) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = to_upper_ascii(s[i]);
        const bool ok = (i < 2) ? (c >= 'A' && c <= 'R')
                        : (i < 4 || i >= 6) ? is_digit(c)
                                            : (c >= 'A' && c <= 'X');
        if (!ok) return false;
    }
    out.assign(s);
    return true;
}

bool from_optional(std::optional<std::string_view> v, std::string& out) {
    if (!v) return false;
    out.assign(*v);
    return true;
}

// The UTF-8 sequence starting at text[i] (valid UTF-8 assumed) and its length.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

bool is_left_out(std::string_view seq) {
    const auto b0 = static_cast<unsigned char>(seq[0]);
    if (seq.size() == 1) return b0 < 0x20 || b0 == 0x7F;
    const auto b1 = static_cast<unsigned char>(seq[1]);
    if (seq.size() == 2) return b0 == 0xC2 && b1 < 0xA0;  // C1 controls
    if (seq.size() == 3) return b0 == 0xEF && b1 == 0xBF && static_cast<unsigned char>(seq[2]) >= 0xBE;
    return false;
}

std::string_view trim_blanks_and_breaks(std::string_view s) {
    const auto goes = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = s.size();
    while (b < e && goes(s[b])) ++b;
    while (e > b && goes(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

// Printable ASCII (blank to tilde) throughout: such a value is valid UTF-8
// with nothing to convert, replace or leave out.
bool is_printable_ascii(std::string_view s) {
    unsigned bad = 0;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        bad |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c >= 0x7F);
    }
    return bad == 0;
}

void clean_value(std::string_view raw, CleanValue& out) {
    out.controls_left_out = 0;
    const std::string_view trimmed = trim(raw);
    // Most values of a log: copied as they are (trim() has already taken the
    // blanks from both ends).
    if (is_printable_ascii(trimmed)) {
        out.text.assign(trimmed);
        out.several_lines = false;
        out.ascii = true;
        return;
    }
    out.text.clear();
    std::string scratch;
    const std::string_view text = as_utf8(trimmed, scratch);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r') {
                while (i < text.size() && text[i] == '\r') ++i;
                if (i < text.size() && text[i] == '\n') ++i;
            } else {
                ++i;
            }
            out.text += "\r\n";
            continue;
        }
        if (c == '\t') {
            out.text += ' ';
            ++i;
            continue;
        }
        const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(c)), text.size() - i);
        const std::string_view seq = text.substr(i, n);
        if (is_left_out(seq)) ++out.controls_left_out;
        else out.text.append(seq);
        i += n;
    }
    const std::string_view kept = trim_blanks_and_breaks(out.text);
    if (kept.size() != out.text.size()) out.text = std::string(kept);
    out.several_lines = out.text.find('\r') != std::string::npos;
    out.ascii = true;
    for (char ch : out.text)
        if (static_cast<unsigned char>(ch) >= 0x80) out.ascii = false;
}

bool standard_value(ValueRule rule, bool non_ascii_allowed, const CleanValue& value, std::string& out) {
    const std::string_view s = value.text;
    switch (rule) {
    case ValueRule::Text:
        if (value.several_lines) return false;
        [[fallthrough]];
    case ValueRule::Lines:
        if (!value.ascii && !non_ascii_allowed) return false;
        [[fallthrough]];
    case ValueRule::Remarks:
    case ValueRule::AppText:
        out.assign(s);
        return true;
    default:
        break;
    }
    // The rest are plain ASCII of one line; the checks below refuse
    // everything else character by character.
    switch (rule) {
    case ValueRule::Date: return date_value(s, out);
    case ValueRule::Time: return time_value(s, out);
    case ValueRule::Frequency: return frequency_value(s, out);
    case ValueRule::Dxcc: return dxcc_value(s, out);
    case ValueRule::Band: return from_optional(standard_band(s), out);
    case ValueRule::Grid: return grid_value(s, out);
    case ValueRule::QslSent: return from_optional(standard_qsl_sent(s), out);
    case ValueRule::QslRcvd: return from_optional(standard_qsl_rcvd(s), out);
    case ValueRule::Mode: {
        auto mode = standard_mode(s);
        if (!mode) return false;
        out.assign(mode->mode);
        return true;
    }
    default: return false;
    }
}

void build_export_record(const RowView& row, FileForm form, ExportRecord& record, ExportTally& tally) {
    record.size = 0;
    const int columns = row.column_count();
    CleanValue& value = record.value;
    std::string& standard = record.standard;
    auto add = [&record](std::string_view tag, std::string_view intl_tag, std::string_view text, bool app,
                         const CleanValue& v) {
        if (record.size == record.fields.size()) record.fields.emplace_back();
        OutField& f = record.fields[record.size++];
        f.tag = tag;
        f.intl_tag = intl_tag;
        f.value.assign(text);
        f.app = app;
        f.several_lines = v.several_lines;
        f.ascii = v.ascii;
    };
    for (const StandardField& field : kStandardFields) {
        const int pos = position(field.column);
        if (pos >= columns) continue;
        clean_value(row.text(pos), value);
        tally.controls_left_out[static_cast<std::size_t>(pos)] += value.controls_left_out;
        if (value.text.empty()) continue;
        if (field.rule == ValueRule::AppText) {
            add(field.tag, {}, value.text, true, value);
            continue;
        }
        if (!standard_value(field.rule, non_ascii_allowed(form, field), value, standard)) {
            ++tally.not_valid[static_cast<std::size_t>(pos)];
            add(field.app_tag, {}, value.text, true, value);
            continue;
        }
        if (field.rule == ValueRule::Remarks && value.several_lines) {
            add("NOTES", "NOTES_INTL", standard, false, value);
        } else {
            add(field.tag, field.intl_tag, standard, false, value);
        }
        if (field.rule == ValueRule::Mode) {
            const auto mode = standard_mode(value.text);
            if (!mode->submode.empty()) add("SUBMODE", {}, mode->submode, false, value);
        }
    }
}

}  // namespace qso::adif
