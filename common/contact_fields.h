// The one table of the contact log's columns: position, column name, ADIF tag
// and the conversions applied on export and import. The record writer, the
// reader and the store all work from this table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qso {

inline constexpr int kColumnCount = 22;
// The older layout has only the columns up to Remarks.
inline constexpr int kShortLayoutColumns = 17;

// Column positions in the Contacts table.
enum class Column : std::uint8_t {
    Date, Time, Callsign, Frequency, Mode, Band, DXCC, His_RST, My_RST, Name, City,
    County, Grid, State, QSL_S, QSL_R, Remarks, Address, NetName, Operator, QSLInfo,
    QSLMessage
};

constexpr int position(Column c) { return static_cast<int>(c); }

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

struct Field {
    Column column;
    std::string_view column_name;  // name in the Contacts table
    std::string_view tag;          // ADIF tag, lower case
    ExportRule export_rule;
    ImportRule import_rule;
};

// Indexed by column position.
inline constexpr std::array<Field, kColumnCount> kFields{{
    {Column::Date, "Date", "qso_date", ExportRule::DateDigits, ImportRule::Date},
    {Column::Time, "Time", "time_on", ExportRule::TimeDigits, ImportRule::Time},
    {Column::Callsign, "Callsign", "call", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::Frequency, "Frequency", "freq", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::Mode, "Mode", "mode", ExportRule::ModeAbbrev, ImportRule::AsCaptured},
    {Column::Band, "Band", "band", ExportRule::Trimmed, ImportRule::BandLower},
    {Column::DXCC, "DXCC", "dxcc", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::His_RST, "His_RST", "rst_rcvd", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::My_RST, "My_RST", "rst_sent", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::Name, "Name", "name", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::City, "City", "qth", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::County, "County", "cnty", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::Grid, "Grid", "gridsquare", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::State, "State", "state", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::QSL_S, "QSL_S", "qsl_sent", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::QSL_R, "QSL_R", "qsl_rcvd", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::Remarks, "Remarks", "comment", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::Address, "Address", "address", ExportRule::Trimmed, ImportRule::AddressCleanup},
    {Column::NetName, "NetName", "net", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::Operator, "Operator", "operator", ExportRule::Trimmed, ImportRule::OperatorDefault},
    {Column::QSLInfo, "QSLInfo", "qsl_via", ExportRule::Trimmed, ImportRule::AsCaptured},
    {Column::QSLMessage, "QSLMessage", "qsl_message", ExportRule::Trimmed, ImportRule::AsCaptured},
}};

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

// The order in which a restored row's columns are assigned; a missing column
// is reported by the first name in this order.
inline constexpr std::array<Column, kColumnCount> kAssignOrder{{
    Column::Date, Column::Time, Column::Callsign, Column::His_RST, Column::Mode,
    Column::Band, Column::DXCC, Column::My_RST, Column::Frequency, Column::Name,
    Column::City, Column::County, Column::Grid, Column::State, Column::Remarks,
    Column::QSL_S, Column::QSL_R, Column::QSLInfo, Column::QSLMessage, Column::Address,
    Column::NetName, Column::Operator,
}};

}  // namespace qso
