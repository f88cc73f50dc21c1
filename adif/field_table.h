// The one table of what the log's columns are in ADIF: for each column its
// tag in a backup record and the conversions of a backup and a restore, and
// its field in standard ADIF (the export's and an import's), with the rules a
// value must pass there and the application field that takes it otherwise.
// The backup's view (kFields, backup_fields.h), the export's
// (kStandardFields, standard_fields.h) and the reader's name table
// (field_name_table.h) are all made from it at compile time, so a tag is
// changed here and nowhere else.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/contact_fields.h"

namespace qso::adif {

// How a column's text becomes an ADIF value in a backup record. Whatever the
// rule, the declared length counts the bytes the value occupies in the file,
// where each LF is stored as CR LF.
enum class ExportRule : std::uint8_t {
    Trimmed,      // trimmed
    DateDigits,   // trimmed, every '/' removed, trimmed again
    TimeDigits,   // trimmed, every ':' removed, trimmed again
    ModeAbbrev,   // trimmed, then abbreviated by the mode table
};

// How a captured ADIF value becomes a column's text on restore. Before any
// rule but the Address clean-up, a line break that the backup widened from
// CR LF to CR CR LF becomes CR LF again.
enum class ImportRule : std::uint8_t {
    AsCaptured,       // byte for byte
    Date,             // YYYYMMDD -> YYYY/MM/DD
    Time,             // HHMMSS -> HH:MM:SS, HHMM -> HH:MM:00, else empty
    BandLower,        // A-Z -> a-z
    AddressCleanup,   // CR CR LF -> CR LF and friends
    OperatorDefault,  // the operator's callsign when blank
};

// What a value must be to stand in its standard field (standard_fields.h).
enum class ValueRule : std::uint8_t {
    Date,         // YYYY/MM/DD or YYYYMMDD, a real day from 1930 on -> YYYYMMDD
    Time,         // HH:MM:SS, HH:MM, HHMMSS or HHMM -> HHMMSS or HHMM
    Text,         // one line; non-ASCII in ADI, in ADX only where the field has an _INTL twin
    Lines,        // several lines allowed; non-ASCII as for Text
    Remarks,      // COMMENT when one line, NOTES when several
    Frequency,    // digits with at most one decimal point
    Dxcc,         // a DXCC entity code, 0 to 522; leading zeros dropped
    Mode,         // mode or submode of the standard (MODE and SUBMODE)
    Band,         // the band list, written in lower case
    Grid,         // Maidenhead locator of 2, 4, 6 or 8 characters
    QslSent,      // Y N R Q I
    QslRcvd,      // Y N R I
    AppText,      // always an application-defined field
};

struct FieldTableRow {
    Column column;
    // A backup record.
    std::string_view tag;  // lower case
    ExportRule export_rule;
    ImportRule import_rule;
    // Standard ADIF.
    std::string_view standard_tag;  // AppText: the application field
    std::string_view intl_tag;      // the ADX field for non-ASCII text; empty: none
    ValueRule value_rule;
    std::string_view app_tag;  // where a value that is not valid there goes
};

// Indexed by column position.
inline constexpr std::array<FieldTableRow, kColumnCount> kFieldTable{{
    // column            backup tag     backup out            restore in                  standard tag        _INTL twin      value rule            application field
    {Column::Date,       "qso_date",    ExportRule::DateDigits, ImportRule::Date,           "QSO_DATE",         "",             ValueRule::Date,      "APP_QSOTOOLS_DATE"},
    {Column::Time,       "time_on",     ExportRule::TimeDigits, ImportRule::Time,           "TIME_ON",          "",             ValueRule::Time,      "APP_QSOTOOLS_TIME"},
    {Column::Callsign,   "call",        ExportRule::Trimmed,    ImportRule::AsCaptured,     "CALL",             "",             ValueRule::Text,      "APP_QSOTOOLS_CALLSIGN"},
    {Column::Frequency,  "freq",        ExportRule::Trimmed,    ImportRule::AsCaptured,     "FREQ",             "",             ValueRule::Frequency, "APP_QSOTOOLS_FREQUENCY"},
    {Column::Mode,       "mode",        ExportRule::ModeAbbrev, ImportRule::AsCaptured,     "MODE",             "",             ValueRule::Mode,      "APP_QSOTOOLS_MODE"},
    {Column::Band,       "band",        ExportRule::Trimmed,    ImportRule::BandLower,      "BAND",             "",             ValueRule::Band,      "APP_QSOTOOLS_BAND"},
    {Column::DXCC,       "dxcc",        ExportRule::Trimmed,    ImportRule::AsCaptured,     "DXCC",             "",             ValueRule::Dxcc,      "APP_QSOTOOLS_DXCC"},
    {Column::His_RST,    "rst_rcvd",    ExportRule::Trimmed,    ImportRule::AsCaptured,     "RST_RCVD",         "",             ValueRule::Text,      "APP_QSOTOOLS_HIS_RST"},
    {Column::My_RST,     "rst_sent",    ExportRule::Trimmed,    ImportRule::AsCaptured,     "RST_SENT",         "",             ValueRule::Text,      "APP_QSOTOOLS_MY_RST"},
    {Column::Name,       "name",        ExportRule::Trimmed,    ImportRule::AsCaptured,     "NAME",             "NAME_INTL",    ValueRule::Text,      "APP_QSOTOOLS_NAME"},
    {Column::City,       "qth",         ExportRule::Trimmed,    ImportRule::AsCaptured,     "QTH",              "QTH_INTL",     ValueRule::Text,      "APP_QSOTOOLS_CITY"},
    {Column::County,     "cnty",        ExportRule::Trimmed,    ImportRule::AsCaptured,     "CNTY",             "",             ValueRule::Text,      "APP_QSOTOOLS_COUNTY"},
    {Column::Grid,       "gridsquare",  ExportRule::Trimmed,    ImportRule::AsCaptured,     "GRIDSQUARE",       "",             ValueRule::Grid,      "APP_QSOTOOLS_GRID"},
    {Column::State,      "state",       ExportRule::Trimmed,    ImportRule::AsCaptured,     "STATE",            "",             ValueRule::Text,      "APP_QSOTOOLS_STATE"},
    {Column::QSL_S,      "qsl_sent",    ExportRule::Trimmed,    ImportRule::AsCaptured,     "QSL_SENT",         "",             ValueRule::QslSent,   "APP_QSOTOOLS_QSL_S"},
    {Column::QSL_R,      "qsl_rcvd",    ExportRule::Trimmed,    ImportRule::AsCaptured,     "QSL_RCVD",         "",             ValueRule::QslRcvd,   "APP_QSOTOOLS_QSL_R"},
    {Column::Remarks,    "comment",     ExportRule::Trimmed,    ImportRule::AsCaptured,     "COMMENT",          "COMMENT_INTL", ValueRule::Remarks,   "APP_QSOTOOLS_REMARKS"},
    {Column::Address,    "address",     ExportRule::Trimmed,    ImportRule::AddressCleanup, "ADDRESS",          "ADDRESS_INTL", ValueRule::Lines,     "APP_QSOTOOLS_ADDRESS"},
    {Column::NetName,    "net",         ExportRule::Trimmed,    ImportRule::AsCaptured,     "APP_QSOTOOLS_NET", "",             ValueRule::AppText,   "APP_QSOTOOLS_NET"},
    {Column::Operator,   "operator",    ExportRule::Trimmed,    ImportRule::OperatorDefault,"OPERATOR",         "",             ValueRule::Text,      "APP_QSOTOOLS_OPERATOR"},
    {Column::QSLInfo,    "qsl_via",     ExportRule::Trimmed,    ImportRule::AsCaptured,     "QSL_VIA",          "",             ValueRule::Text,      "APP_QSOTOOLS_QSLINFO"},
    {Column::QSLMessage, "qsl_message", ExportRule::Trimmed,    ImportRule::AsCaptured,     "QSLMSG",           "QSLMSG_INTL",  ValueRule::Lines,     "APP_QSOTOOLS_QSLMESSAGE"},
}};

static_assert([] {
    for (std::size_t i = 0; i < kFieldTable.size(); ++i) {
        if (position(kFieldTable[i].column) != static_cast<int>(i)) return false;
    }
    return true;
}(), "kFieldTable is indexed by column position");

// A backup record's view of a column.
struct Field {
    Column column;
    std::string_view column_name;  // name in the Contacts table
    std::string_view tag;          // ADIF tag, lower case
    ExportRule export_rule;
    ImportRule import_rule;
};

// Indexed by column position.
inline constexpr std::array<Field, kColumnCount> kFields = [] {
    std::array<Field, kColumnCount> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldTableRow& r = kFieldTable[i];
        fields[i] = {r.column, column_name(r.column), r.tag, r.export_rule, r.import_rule};
    }
    return fields;
}();

constexpr const Field& field(Column c) { return kFields[static_cast<std::size_t>(c)]; }

// The order of the fields inside a backup record. The first 17 entries are
// the fields of the short layout.
inline constexpr std::array<Column, kColumnCount> kRecordOrder{{
    Column::Date, Column::Time, Column::Callsign, Column::Name, Column::My_RST,
    Column::His_RST, Column::Mode, Column::Band, Column::DXCC, Column::Frequency,
    Column::City, Column::State, Column::County, Column::Grid, Column::QSL_S,
    Column::QSL_R, Column::Remarks,
    Column::Address, Column::NetName, Column::Operator, Column::QSLInfo, Column::QSLMessage,
}};

}  // namespace qso::adif
