// How a row of the log becomes a record of standard ADIF (ADI or ADX): the
// field each column goes to, and the rules a value must pass to be written
// there. A value that fails them goes, as text, into an application-defined
// field APP_QSOTOOLS_<COLUMN> instead, so that nothing is lost; the tally
// counts those per column.
//
// Every value is cleaned first, the same for both file forms:
// - trimmed of the bytes 0 to 32 at both ends, as the backup trims;
// - read as UTF-8 when it is valid UTF-8, else as Windows-1252 (windows1252.h);
// - every line break (CR LF, a lone LF or CR, the backup's CR CR LF) becomes
//   CR LF; a tab becomes a blank;
// - the other control characters (C0, DEL, C1) and the non-characters U+FFFE
//   and U+FFFF, which neither ADIF's string types nor XML 1.0 can hold, are
//   left out and counted per column;
// - blanks and line breaks that this leaves at either end are trimmed.
// An empty value gives no field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adif/enumerations.h"
#include "adif/field_table.h"
#include "common/contact_fields.h"
#include "common/row_view.h"

namespace qso::adif {

// What an application-defined field's name starts with in an ADI file; in
// ADX the part after it is the FIELDNAME of an APP element.
inline constexpr std::string_view kAppPrefix = "APP_QSOTOOLS_";
inline constexpr std::string_view kProgramId = "QSOTOOLS";

// The two forms of a standard file. ADI holds text as UTF-8 in any field
// (a value that is valid UTF-8 is written as it is); ADX keeps its plain
// fields to ASCII and holds other text only in the _INTL fields.
enum class FileForm : std::uint8_t { Adi, Adx };


struct StandardField {
    Column column;
    std::string_view tag;       // standard field (AppText: the application field)
    std::string_view intl_tag;  // the ADX field for non-ASCII text; empty: none
    ValueRule rule;
    std::string_view app_tag;   // where a value that is not valid here goes
};

// The order in which a record's fields are written.
inline constexpr std::array<Column, kColumnCount> kStandardOrder{{
    Column::Date, Column::Time, Column::Callsign, Column::Frequency, Column::Mode, Column::Band,
    Column::DXCC, Column::My_RST, Column::His_RST, Column::Name, Column::City, Column::County,
    Column::Grid, Column::State, Column::QSL_S, Column::QSL_R, Column::Remarks, Column::Address,
    Column::NetName, Column::Operator, Column::QSLInfo, Column::QSLMessage,
}};

// Columns in the order their fields are written, made from kFieldTable.
inline constexpr std::array<StandardField, kColumnCount> kStandardFields = [] {
    std::array<StandardField, kColumnCount> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldTableRow& r = kFieldTable[static_cast<std::size_t>(kStandardOrder[i])];
        fields[i] = {r.column, r.standard_tag, r.intl_tag, r.value_rule, r.app_tag};
    }
    return fields;
}();

// A value after cleaning.
struct CleanValue {
    std::string text;              // UTF-8, line breaks as CR LF
    std::size_t controls_left_out = 0;
    bool several_lines = false;    // holds a line break
    bool ascii = true;             // no byte of 128 or above
    std::string scratch;           // working storage: the Windows-1252 reading
};

// Cleans `raw` as described above into `out` (whose storage is reused).
void clean_value(std::string_view raw, CleanValue& out);

// One field of an exported record.
struct OutField {
    std::string_view tag;       // ADI field name (APP_QSOTOOLS_... for an application field)
    std::string_view intl_tag;  // ADX name for a non-ASCII value; empty when none
    std::string value;          // never empty
    bool app = false;           // application-defined
    bool several_lines = false;
    bool ascii = true;
};

// One field of an exported record as the writers read it: the value is a
// view of the row's own text, of a fixed text, or of the ExportFields that
// made it.
struct FieldView {
    std::string_view tag;
    std::string_view intl_tag;
    std::string_view value;  // never empty
    bool app = false;
    bool several_lines = false;
    bool ascii = true;
};

// Recent answers of a table lookup (the modes, the bands), by the exact text
// looked up: a log holds a handful of spellings of each, over and over.
template <typename Answer>
struct LookupMemo {
    static constexpr std::size_t kLongestKey = 16;
    struct Entry {
        std::uint64_t key[2]{};  // the text's bytes, zero-padded
        std::size_t size = kLongestKey + 1;  // no text is this long
        Answer answer{};
    };
    std::array<Entry, 64> entries{};
};

// The fields of one record as views (build_export_fields), and the storage
// the views of cleaned and converted values point into. Everything is kept
// from record to record, so a record costs no allocation once the storage
// has grown; the views are valid until the next build or until the row's
// text changes.
struct ExportFields {
    std::array<FieldView, kColumnCount + 1> fields;  // one column gives two (MODE, SUBMODE)
    std::size_t size = 0;
    const FieldView* begin() const { return fields.data(); }
    const FieldView* end() const { return fields.data() + size; }

    // Working storage.
    std::array<std::string, kColumnCount> cleaned;  // by column position, values that needed more than a trim
    std::string scratch;                             // the Windows-1252 reading of a value
    char date[8]{};                                  // QSO_DATE as YYYYMMDD
    char time[6]{};                                  // TIME_ON as HHMMSS or HHMM
    LookupMemo<std::optional<ModeAndSubmode>> modes;
    LookupMemo<std::optional<std::string_view>> bands;
    LookupMemo<std::optional<std::string_view>> qsl_sent;
    LookupMemo<std::optional<std::string_view>> qsl_rcvd;
};

struct ExportRecord {
    std::vector<OutField> fields;
    std::size_t size = 0;  // fields in use; the storage past it is kept for reuse
    // Working storage of build_export_record, kept from record to record.
    ExportFields views;
    const OutField* begin() const { return fields.data(); }
    const OutField* end() const { return fields.data() + size; }
};

// Per column (by position): values not valid where they belong and so
// written as application fields, and control characters left out.
struct ExportTally {
    std::array<std::uint64_t, kColumnCount> not_valid{};
    std::array<std::uint64_t, kColumnCount> controls_left_out{};
};

// The standard form of a cleaned value under `rule` (into `out`), or false
// when the value is not valid there. `non_ascii_allowed`: whether the field
// may hold non-ASCII text (any field of ADI; in ADX one with an _INTL twin).
// Remarks, Lines, Text and AppText keep the text; Mode gives only the MODE
// (see standard_mode for the submode).
bool standard_value(ValueRule rule, bool non_ascii_allowed, const CleanValue& value, std::string& out);

// Whether a field may hold non-ASCII text in a file of `form`.
constexpr bool non_ascii_allowed(FileForm form, const StandardField& field) {
    return form == FileForm::Adi || !field.intl_tag.empty();
}

// Builds the record of `row` for a file of `form` into `out`: only the
// columns the row has (a table of the 17-column layout has no Address to
// QSLMessage). The views point into the row's text and into `out`.
void build_export_fields(const RowView& row, FileForm form, ExportFields& out, ExportTally& tally);
// The same from the row's texts by position, as many as it has columns.
void build_export_fields(std::span<const std::string_view> texts, FileForm form, ExportFields& out,
                         ExportTally& tally);

// The same record with values of its own, in `record`.
void build_export_record(const RowView& row, FileForm form, ExportRecord& record, ExportTally& tally);

}  // namespace qso::adif
