#include "adif/adif_record_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "adif/byte_words.h"
#include "adif/import_conversions.h"
#include "adif/field_table.h"
#include "common/contact_fields.h"
#include "common/text.h"

namespace qso::adif {

namespace {

using words::decimal_digits;
using words::put;
using words::put_decimal;

constexpr std::string_view kRecordEnd = "<eor>\n";

// One field of the record being built: its value as it stands in the row
// (after trimming) and the length the field declares.
struct Piece {
    std::string_view tag;
    std::string_view value;
    std::size_t length;  // declared; becomes the bytes in the file in piece_of
    char drop;           // a byte left out of the value while copying it, or 0
    std::size_t bytes = 0;  // bytes copied into the record text
};

// Trimmed, every `drop` byte removed, trimmed again: bytes that are `drop`
// or blank go from both ends; the `drop` bytes inside are left out when the
// value is copied.
Piece digits_piece(std::string_view tag, std::string_view text, char drop) {
    auto goes = [drop](char c) {
        return c == drop || is_blank_or_control(static_cast<unsigned char>(c));
    };
    std::size_t b = 0, e = text.size();
    while (b < e && goes(text[b])) ++b;
    while (e > b && goes(text[e - 1])) --e;
    std::string_view kept = text.substr(b, e - b);
    auto dropped = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), drop));
    return {tag, kept, kept.size() - dropped, dropped ? drop : '\0'};
}

std::string_view abbreviate_mode(std::string_view mode) {
    if (mode == "PACKET") return "PKT";
    if (equals_ignore_ascii_case(mode, "AMTOR")) return "TOR";
    if (equals_ignore_ascii_case(mode, "PACTOR1")) return "PAC";
    if (equals_ignore_ascii_case(mode, "PACTOR2")) return "PAC";
    if (equals_ignore_ascii_case(mode, "CLOVER")) return "CLO";
    return mode;
}

Piece value_piece(const Field& f, std::string_view text) {
    switch (f.export_rule) {
        case ExportRule::DateDigits:
            return digits_piece(f.tag, text, '/');
        case ExportRule::TimeDigits:
            return digits_piece(f.tag, text, ':');
        case ExportRule::ModeAbbrev: {
            std::string_view mode = abbreviate_mode(trim(text));
            return {f.tag, mode, mode.size(), '\0'};
        }
        case ExportRule::Trimmed:
            break;
    }
    std::string_view value = trim(text);
    return {f.tag, value, value.size(), '\0'};
}

// The declared length is the number of bytes the value occupies in the file:
// each LF is stored as CR LF there, so it counts twice, in every field.
Piece piece_of(const Field& f, std::string_view text) {
    Piece p = value_piece(f, text);
    p.bytes = p.length;
    // Most values hold no LF; memchr finds that out fastest.
    const void* lf = p.value.empty() ? nullptr : std::memchr(p.value.data(), '\n', p.value.size());
    if (lf != nullptr) {
        const auto* first = static_cast<const char*>(lf);
        p.length += static_cast<std::size_t>(std::count(first, p.value.data() + p.value.size(), '\n'));
    }
    return p;
}

}  // namespace

std::string_view WrittenValues::of(Column column, std::string& buf) const {
    const auto i = static_cast<std::size_t>(column);
    if (!left_out[i]) return value[i];
    buf.clear();
    for (char c : value[i])
        if (c != left_out[i]) buf.push_back(c);
    return buf;
}

std::string_view written_value(Column column, std::string_view text, std::string& buf) {
    const Piece p = value_piece(field(column), text);
    WrittenValues one;
    one.value[static_cast<std::size_t>(column)] = p.value;
    one.left_out[static_cast<std::size_t>(column)] = p.drop;
    return one.of(column, buf);
}

namespace {

template <class TextAt>
RestoreVerdict build_record(int column_count, TextAt&& text_at, std::string& record, WrittenValues* values) {
    const std::size_t fields = column_count > kShortLayoutColumns ? kRecordOrder.size() : kShortLayoutColumns;
    // Every column is read before anything is written, so a row that fails
    // leaves no partial record behind; the size is then known and the record
    // is written in one pass without growing the buffer field by field.
    std::array<Piece, kColumnCount> pieces;
    std::array<std::size_t, kColumnCount> digits;
    std::size_t total = kRecordEnd.size();
    for (std::size_t i = 0; i < fields; ++i) {
        const Field& f = field(kRecordOrder[i]);
        pieces[i] = piece_of(f, text_at(position(f.column)));
        if (values) {
            values->value[static_cast<std::size_t>(f.column)] = pieces[i].value;
            values->left_out[static_cast<std::size_t>(f.column)] = pieces[i].drop;
        }
        digits[i] = decimal_digits(pieces[i].length);
        total += 3 + f.tag.size() + digits[i] + pieces[i].bytes;
    }
    if (values) {
        values->fields = fields;
        for (std::size_t i = fields; i < kRecordOrder.size(); ++i) {
            values->value[static_cast<std::size_t>(kRecordOrder[i])] = {};
            values->left_out[static_cast<std::size_t>(kRecordOrder[i])] = 0;
        }
    }
    record.resize(total);
    char* out = record.data();
    // Where the callsign's and the time's values lie in the record.
    std::size_t call_at = 0, call_size = 0, time_at = 0, time_size = 0;
    for (std::size_t i = 0; i < fields; ++i) {
        const Piece& p = pieces[i];
        *out++ = '<';
        out = put(out, p.tag);
        *out++ = ':';
        out = put_decimal(out, p.length, digits[i]);
        *out++ = '>';
        const auto at = static_cast<std::size_t>(out - record.data());
        if (kRecordOrder[i] == Column::Callsign) call_at = at, call_size = p.bytes;
        if (kRecordOrder[i] == Column::Time) time_at = at, time_size = p.bytes;
        if (!p.drop) {
            out = put(out, p.value);
            continue;
        }
        for (char c : p.value)
            if (c != p.drop) *out++ = c;
    }
    put(out, kRecordEnd);

    // The restore's own rule, on the two values as the restore will hold
    // them once the file is read back.
    // The buffers are touched only by a value that holds a control byte.
    std::string call_buf, time_buf;
    const std::string_view record_text(record);
    return restore_verdict(restored_from_backup(record_text.substr(call_at, call_size), call_buf),
                           restored_from_backup(record_text.substr(time_at, time_size), time_buf));
}

}  // namespace

RestoreVerdict build_adif_record(const RowView& row, std::string& record, WrittenValues* values) {
    return build_record(row.column_count(), [&row](int p) { return row.text(p); }, record, values);
}

RestoreVerdict build_adif_record(const RowView& row, std::span<const std::string_view> texts, std::string& record,
                                 WrittenValues* values) {
    const auto text_at = [&row, texts](int p) {
        return static_cast<std::size_t>(p) < texts.size() ? texts[static_cast<std::size_t>(p)] : row.text(p);
    };
    return build_record(row.column_count(), text_at, record, values);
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

}  // namespace qso::adif
