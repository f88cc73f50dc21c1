// What the writer and a restore must make of a column's text, written apart
// from the product's code on purpose: an oracle that reused the code it
// checks would agree with every fault of it. Used by the round-trip fuzz
// rule and by the end-to-end tests on hostile logs.
#pragma once

#include <string>
#include <string_view>

#include "adif/field_table.h"
#include "common/contact_fields.h"

namespace qso::fuzz::oracle {

inline bool blank_or_control(char c) { return static_cast<unsigned char>(c) <= 32; }

// Trimmed of bytes 0 to 32 and of `drop` at both ends, `drop` left out inside.
inline std::string without(std::string_view text, char drop) {
    std::size_t b = 0, e = text.size();
    while (b < e && (blank_or_control(text[b]) || text[b] == drop)) ++b;
    while (e > b && (blank_or_control(text[e - 1]) || text[e - 1] == drop)) --e;
    std::string out;
    for (char c : text.substr(b, e - b)) {
        if (c != drop) out.push_back(c);
    }
    return out;
}

inline std::string trimmed(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && blank_or_control(text[b])) ++b;
    while (e > b && blank_or_control(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

inline bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((a[i] >= 'a' && a[i] <= 'z' ? a[i] - 32 : a[i]) != (b[i] >= 'a' && b[i] <= 'z' ? b[i] - 32 : b[i])) return false;
    }
    return true;
}

// The value the writer should put in the file for a column's text.
inline std::string exported(Column c, std::string_view text) {
    switch (adif::field(c).export_rule) {
        case adif::ExportRule::DateDigits: return without(text, '/');
        case adif::ExportRule::TimeDigits: return without(text, ':');
        case adif::ExportRule::ModeAbbrev: {
            const std::string mode = trimmed(text);
            if (mode == "PACKET") return "PKT";
            if (same_letters(mode, "AMTOR")) return "TOR";
            if (same_letters(mode, "PACTOR1") || same_letters(mode, "PACTOR2")) return "PAC";
            if (same_letters(mode, "CLOVER")) return "CLO";
            return mode;
        }
        case adif::ExportRule::Trimmed: return trimmed(text);
    }
    return {};
}

inline bool dropped_on_reading(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 32 && c != '\r' && c != '\n') || b == 127;
}

// The value as the reader captures it from the file: every LF stored as
// CR LF, control bytes other than CR and LF left out.
inline std::string captured_from_file(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '\n') out.push_back('\r');
        if (!dropped_on_reading(c)) out.push_back(c);
    }
    return out;
}

// The column text a restore gives back: control bytes left out, and each LF
// that had no CR before it comes back as CR LF.
inline std::string restored_text(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (dropped_on_reading(c)) continue;
        if (c == '\n' && (out.empty() || out.back() != '\r')) out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The column text a restore gives back for a column's stored text, for every
// column but Address (its clean-up is its own) and Date and Time (rebuilt
// from their digits).
inline std::string restored_column(Column c, std::string_view stored) {
    std::string text = restored_text(exported(c, stored));
    if (adif::field(c).import_rule == adif::ImportRule::BandLower) {
        for (char& ch : text) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        }
    }
    return text;
}

}  // namespace qso::fuzz::oracle
