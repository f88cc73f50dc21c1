#include "backup/adif_record_writer.h"

#include <algorithm>
#include <cstring>

#include "common/contact_fields.h"
#include "common/text.h"

namespace qso {

namespace {

void append_field(std::string& record, std::string_view tag, std::size_t length,
                  std::string_view value) {
    record.push_back('<');
    record.append(tag);
    record.push_back(':');
    append_decimal(record, length);
    record.push_back('>');
    record.append(value);
}

// Trimmed, every `drop` byte removed, trimmed again. Bytes that are `drop` or
// blank at either end go; the `drop` bytes inside are left out while appending.
void append_digits_field(std::string& record, std::string_view tag, std::string_view text,
                         char drop) {
    auto goes = [drop](char c) { return c == drop || is_blank_or_control(static_cast<unsigned char>(c)); };
    std::size_t b = 0, e = text.size();
    while (b < e && goes(text[b])) ++b;
    while (e > b && goes(text[e - 1])) --e;
    std::string_view kept = text.substr(b, e - b);
    std::size_t dropped = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), drop));
    append_field(record, tag, kept.size() - dropped, {});
    for (std::size_t i = 0; i < kept.size();) {
        const void* hit = std::memchr(kept.data() + i, drop, kept.size() - i);
        std::size_t stop = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - kept.data())
                               : kept.size();
        record.append(kept.data() + i, stop - i);
        i = stop + 1;
    }
}

std::string_view abbreviate_mode(std::string_view mode) {
    if (mode == "PACKET") return "PKT";
    if (equals_ignore_ascii_case(mode, "AMTOR")) return "TOR";
    if (equals_ignore_ascii_case(mode, "PACTOR1")) return "PAC";
    if (equals_ignore_ascii_case(mode, "PACTOR2")) return "PAC";
    if (equals_ignore_ascii_case(mode, "CLOVER")) return "CLO";
    return mode;
}

}  // namespace

void build_adif_record(const RowView& row, std::string& record) {
    record.clear();
    const std::size_t fields =
        row.column_count() > kShortLayoutColumns ? kRecordOrder.size() : kShortLayoutColumns;
    for (std::size_t i = 0; i < fields; ++i) {
        const Field& f = field(kRecordOrder[i]);
        const std::string_view text = row.text(position(f.column));
        switch (f.export_rule) {
            case ExportRule::DateDigits:
                append_digits_field(record, f.tag, text, '/');
                break;
            case ExportRule::TimeDigits:
                append_digits_field(record, f.tag, text, ':');
                break;
            case ExportRule::ModeAbbrev: {
                std::string_view mode = abbreviate_mode(trim(text));
                append_field(record, f.tag, mode.size(), mode);
                break;
            }
            case ExportRule::AddressCrLf: {
                // Each LF is stored as CR LF, so the length counts it twice.
                std::string_view address = trim(text);
                auto lfs = static_cast<std::size_t>(std::count(address.begin(), address.end(), '\n'));
                append_field(record, f.tag, address.size() + lfs, address);
                break;
            }
            case ExportRule::Trimmed: {
                std::string_view value = trim(text);
                append_field(record, f.tag, value.size(), value);
                break;
            }
        }
    }
    record.append("<eor>\n");
}

void append_with_crlf(std::string& out, std::string_view record) {
    std::size_t i = 0;
    while (i < record.size()) {
        const void* hit = std::memchr(record.data() + i, '\n', record.size() - i);
        if (!hit) {
            out.append(record.data() + i, record.size() - i);
            return;
        }
        std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(hit) - record.data());
        out.append(record.data() + i, lf - i);
        out.append("\r\n");
        i = lf + 1;
    }
}

}  // namespace qso
