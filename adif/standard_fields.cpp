#include "adif/standard_fields.h"

#include <algorithm>
#include <tuple>

#include "adif/byte_words.h"
#include "adif/enumerations.h"
#include "adif/utf8.h"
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

// The number of two digits at `d`.
int two_digits(const char* d) { return (d[0] - '0') * 10 + (d[1] - '0'); }

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// The value's digits at `d` (room for 8) when it is a date the standard
// holds.
bool date_digits(std::string_view s, char* d) {
    if (s.size() == 10 && s[4] == '/' && s[7] == '/') {
        std::copy_n(s.data(), 4, d);
        std::copy_n(s.data() + 5, 2, d + 4);
        std::copy_n(s.data() + 8, 2, d + 6);
    } else if (s.size() == 8) {
        std::copy_n(s.data(), 8, d);
    } else {
        return false;
    }
    if (!all_digits(std::string_view(d, 8))) return false;
    const int y = two_digits(d) * 100 + two_digits(d + 2), m = two_digits(d + 4), day = two_digits(d + 6);
    // The standard's dates start in 1930.
    return y >= 1930 && m >= 1 && m <= 12 && day >= 1 && day <= days_in_month(y, m);
}

// The value's digits at `d` (room for 6) when it is a time of day; how
// many, or 0 when it is none.
std::size_t time_digits(std::string_view s, char* d) {
    std::size_t n = 0;
    if ((s.size() == 8 && s[2] == ':' && s[5] == ':') || (s.size() == 5 && s[2] == ':')) {
        // The colons at their places are taken out; any other colon is
        // refused with the non-digits below.
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[3];
        d[3] = s[4];
        if (s.size() == 8) {
            d[4] = s[6];
            d[5] = s[7];
        }
        n = s.size() == 8 ? 6 : 4;
    } else if (s.size() == 6 || s.size() == 4) {
        n = s.size();
        std::copy_n(s.data(), n, d);
    } else {
        return 0;
    }
    if (!all_digits(std::string_view(d, n))) return 0;
    if (two_digits(d) > 23 || two_digits(d + 2) > 59) return 0;
    if (n == 6 && two_digits(d + 4) > 59) return 0;
    return n;
}

bool frequency_value(std::string_view s) {
    std::size_t digits = 0, points = 0;
    for (char c : s) {
        if (is_digit(c)) ++digits;
        else if (c == '.') ++points;
        else return false;
    }
    return digits != 0 && points <= 1;
}

// The highest entity code of the DXCC list (deleted entities included; the
// list has gaps, which are not checked here).
constexpr int kLastDxccEntity = 522;

bool dxcc_value(std::string_view s, std::string_view& out) {
    if (s.empty() || !all_digits(s)) return false;
    const std::size_t first = s.find_first_not_of('0');
    const std::string_view digits = first == std::string_view::npos ? std::string_view("0") : s.substr(first);
    if (digits.size() > 3 || number_of(digits) > kLastDxccEntity) return false;
    out = digits;
    return true;
}

bool grid_value(std::string_view s) {
    if (s.size() != 2 && s.size() != 4 && s.size() != 6 && s.size() != 8) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = to_upper_ascii(s[i]);
        const bool ok = (i < 2) ? (c >= 'A' && c <= 'R')
                        : (i < 4 || i >= 6) ? is_digit(c)
                                            : (c >= 'A' && c <= 'X');
        if (!ok) return false;
    }
    return true;
}

bool from_optional(std::optional<std::string_view> v, std::string_view& out) {
    if (!v) return false;
    out = *v;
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

// Printable ASCII (blank to tilde) throughout: such a value is valid UTF-8
// with nothing to convert, replace or leave out.
bool is_printable_ascii(std::string_view s) {
    return !words::any_word(s, 'A', [](std::uint64_t w) {
        return words::any_below(w, 0x20) | words::any_above(w, 0x7E);
    });
}

// A value after cleaning, as a view: of the raw text itself when trimming
// was all it needed, else of the storage it was cleaned into.
struct Cleaned {
    std::string_view text;
    std::size_t controls_left_out = 0;
    bool several_lines = false;
    bool ascii = true;
};

// clean_text for a trimmed value that is not all printable ASCII: kept out
// of line, so that the usual case stays small enough to go inline.
[[gnu::noinline]] Cleaned clean_further(std::string_view trimmed, std::string& text, std::string& scratch) {
    Cleaned out;
    text.clear();
    const std::string_view utf8 = as_utf8(trimmed, scratch);
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r') {
                while (i < utf8.size() && utf8[i] == '\r') ++i;
                if (i < utf8.size() && utf8[i] == '\n') ++i;
            } else {
                ++i;
            }
            text += "\r\n";
            continue;
        }
        if (c == '\t') {
            text += ' ';
            ++i;
            continue;
        }
        const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(c)), utf8.size() - i);
        const std::string_view seq = utf8.substr(i, n);
        if (is_left_out(seq)) ++out.controls_left_out;
        else text.append(seq);
        i += n;
    }
    const std::string_view kept = trim_blanks_and_breaks(text);
    if (kept.size() != text.size()) {
        const auto front = static_cast<std::size_t>(kept.data() - text.data());
        text.resize(front + kept.size());
        text.erase(0, front);
    }
    out.text = text;
    out.several_lines = out.text.find('\r') != std::string_view::npos;
    out.ascii = !has_non_ascii(out.text);
    return out;
}

// Cleans `raw` (see clean_value); `text` and `scratch` are the storage a
// value that needs more than a trim is cleaned in.
inline Cleaned clean_text(std::string_view raw, std::string& text, std::string& scratch) {
    std::size_t b = 0, e = raw.size();
    while (b < e && is_blank_or_control(static_cast<unsigned char>(raw[b]))) ++b;
    while (e > b && is_blank_or_control(static_cast<unsigned char>(raw[e - 1]))) --e;
    const std::string_view trimmed(raw.data() + b, e - b);
    // Most values of a log: taken as they are (the blanks at both ends are
    // already gone).
    if (is_printable_ascii(trimmed)) return {trimmed};
    return clean_further(trimmed, text, scratch);
}

// The answer of `lookup` for `text`, from `memo` when it was looked up
// lately.
template <typename Answer, typename Lookup>
Answer remembered(LookupMemo<Answer>& memo, std::string_view text, Lookup lookup) {
    if (text.size() > LookupMemo<Answer>::kLongestKey) return lookup(text);
    std::uint64_t key[2] = {0, 0};
    for (std::size_t i = 0; i < text.size(); ++i)
        key[i >> 3] |= std::uint64_t{static_cast<unsigned char>(text[i])} << ((i & 7) * 8);
    static_assert(std::tuple_size_v<decltype(memo.entries)> == 64, "the slot below takes 6 bits");
    const std::uint64_t mixed = (key[0] ^ (key[1] * 0x100000001B3ULL) ^ text.size()) * 0x9E3779B97F4A7C15ULL;
    typename LookupMemo<Answer>::Entry& e = memo.entries[static_cast<std::size_t>(mixed >> 58)];
    if (e.size != text.size() || e.key[0] != key[0] || e.key[1] != key[1]) {
        e.answer = lookup(text);
        e.key[0] = key[0];
        e.key[1] = key[1];
        e.size = text.size();
    }
    return e.answer;
}

// How the value rules look up bands and modes: straight in the tables, or
// through the memos of an ExportFields.
struct TableLookups {
    std::optional<std::string_view> band(std::string_view s) const { return standard_band(s); }
    std::optional<ModeAndSubmode> mode(std::string_view s) const { return standard_mode(s); }
    std::optional<std::string_view> qsl_sent(std::string_view s) const { return standard_qsl_sent(s); }
    std::optional<std::string_view> qsl_rcvd(std::string_view s) const { return standard_qsl_rcvd(s); }
};

struct RememberedLookups {
    ExportFields& fields;
    std::optional<std::string_view> band(std::string_view s) const {
        return remembered(fields.bands, s, standard_band);
    }
    std::optional<ModeAndSubmode> mode(std::string_view s) const {
        return remembered(fields.modes, s, standard_mode);
    }
    std::optional<std::string_view> qsl_sent(std::string_view s) const {
        return remembered(fields.qsl_sent, s, standard_qsl_sent);
    }
    std::optional<std::string_view> qsl_rcvd(std::string_view s) const {
        return remembered(fields.qsl_rcvd, s, standard_qsl_rcvd);
    }
};

// The standard form of a value under a rule that keeps its text (Text,
// Lines, Remarks, AppText), or false when it is not valid there.
bool text_rule_value(ValueRule rule, bool non_ascii_allowed, const Cleaned& value) {
    switch (rule) {
    case ValueRule::Text:
        if (value.several_lines) return false;
        [[fallthrough]];
    case ValueRule::Lines:
        return value.ascii || non_ascii_allowed;
    default:
        return true;
    }
}

bool keeps_text(ValueRule rule) {
    return rule == ValueRule::Text || rule == ValueRule::Lines || rule == ValueRule::Remarks ||
           rule == ValueRule::AppText;
}

// The standard form of a value under any other rule, as a view of the
// value, of a fixed text or of `digits` (room for 8 bytes); for a Mode also
// the SUBMODE (empty when none). These are plain ASCII of one line; the
// checks refuse everything else character by character.
template <typename Lookups>
[[gnu::noinline]] bool coded_value(ValueRule rule, std::string_view s, const Lookups& lookups, char* digits,
                                   std::string_view& out, std::string_view& submode) {
    switch (rule) {
    case ValueRule::Date:
        if (!date_digits(s, digits)) return false;
        out = std::string_view(digits, 8);
        return true;
    case ValueRule::Time: {
        const std::size_t n = time_digits(s, digits);
        if (n == 0) return false;
        out = std::string_view(digits, n);
        return true;
    }
    case ValueRule::Frequency:
        if (!frequency_value(s)) return false;
        out = s;
        return true;
    case ValueRule::Dxcc: return dxcc_value(s, out);
    case ValueRule::Band: return from_optional(lookups.band(s), out);
    case ValueRule::Grid:
        if (!grid_value(s)) return false;
        out = s;
        return true;
    case ValueRule::QslSent: return from_optional(lookups.qsl_sent(s), out);
    case ValueRule::QslRcvd: return from_optional(lookups.qsl_rcvd(s), out);
    case ValueRule::Mode: {
        const std::optional<ModeAndSubmode> mode = lookups.mode(s);
        if (!mode) return false;
        out = mode->mode;
        submode = mode->submode;
        return true;
    }
    default: return false;
    }
}

// The standard form of a cleaned value under `rule` (see standard_value).
template <typename Lookups>
bool standard_view(ValueRule rule, bool non_ascii_allowed, const Cleaned& value, const Lookups& lookups,
                   char* digits, std::string_view& out, std::string_view& submode) {
    if (keeps_text(rule)) {
        out = value.text;
        return text_rule_value(rule, non_ascii_allowed, value);
    }
    return coded_value(rule, value.text, lookups, digits, out, submode);
}

// build_export_fields over a row of `columns` columns whose texts
// `text_at` gives by position.
template <typename TextAt>
void build_fields(int columns, const TextAt& text_at, FileForm form, ExportFields& out, ExportTally& tally) {
    out.size = 0;
    const RememberedLookups lookups{out};
    for (const StandardField& field : kStandardFields) {
        const int pos = position(field.column);
        if (pos >= columns) continue;
        const auto at = static_cast<std::size_t>(pos);
        const Cleaned value = clean_text(text_at(pos), out.cleaned[at], out.scratch);
        tally.controls_left_out[at] += value.controls_left_out;
        if (value.text.empty()) continue;
        const auto add = [&out, &value](std::string_view tag, std::string_view intl_tag, std::string_view text,
                                        bool app) {
            out.fields[out.size++] = FieldView{tag, intl_tag, text, app, value.several_lines, value.ascii};
        };
        if (field.rule == ValueRule::AppText) {
            add(field.tag, {}, value.text, true);
            continue;
        }
        std::string_view standard, submode;
        char* digits = field.rule == ValueRule::Time ? out.time : out.date;
        if (!standard_view(field.rule, non_ascii_allowed(form, field), value, lookups, digits, standard, submode)) {
            ++tally.not_valid[at];
            add(field.app_tag, {}, value.text, true);
            continue;
        }
        if (field.rule == ValueRule::Remarks && value.several_lines) {
            add("NOTES", "NOTES_INTL", standard, false);
        } else {
            add(field.tag, field.intl_tag, standard, false);
        }
        if (!submode.empty()) add("SUBMODE", {}, submode, false);
    }
}

}  // namespace

void clean_value(std::string_view raw, CleanValue& out) {
    const Cleaned c = clean_text(raw, out.text, out.scratch);
    if (c.text.data() != out.text.data()) out.text.assign(c.text);
    out.controls_left_out = c.controls_left_out;
    out.several_lines = c.several_lines;
    out.ascii = c.ascii;
}

bool standard_value(ValueRule rule, bool non_ascii_allowed, const CleanValue& value, std::string& out) {
    const Cleaned c{value.text, value.controls_left_out, value.several_lines, value.ascii};
    char digits[8];
    std::string_view standard, submode;
    if (!standard_view(rule, non_ascii_allowed, c, TableLookups{}, digits, standard, submode)) return false;
    out.assign(standard);
    return true;
}

void build_export_fields(const RowView& row, FileForm form, ExportFields& out, ExportTally& tally) {
    build_fields(row.column_count(), [&row](int pos) { return row.text(pos); }, form, out, tally);
}

void build_export_fields(std::span<const std::string_view> texts, FileForm form, ExportFields& out,
                         ExportTally& tally) {
    build_fields(static_cast<int>(texts.size()), [texts](int pos) { return texts[static_cast<std::size_t>(pos)]; },
                 form, out, tally);
}

void build_export_record(const RowView& row, FileForm form, ExportRecord& record, ExportTally& tally) {
    build_export_fields(row, form, record.views, tally);
    if (record.fields.size() < record.views.size) record.fields.resize(record.views.size);
    record.size = record.views.size;
    for (std::size_t i = 0; i < record.size; ++i) {
        const FieldView& v = record.views.fields[i];
        OutField& f = record.fields[i];
        f.tag = v.tag;
        f.intl_tag = v.intl_tag;
        f.value.assign(v.value);
        f.app = v.app;
        f.several_lines = v.several_lines;
        f.ascii = v.ascii;
    }
}

}  // namespace qso::adif
