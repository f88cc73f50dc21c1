// The contact log's columns: their positions and names in the Contacts
// table, and the order a new row's columns are assigned. What each column is
// in ADIF (its tags and the conversions on the way out and in) is the ADIF
// code's business: adif/field_table.h.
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

// Names in the Contacts table, indexed by column position.
inline constexpr std::array<std::string_view, kColumnCount> kColumnNames{{
    "Date", "Time", "Callsign", "Frequency", "Mode", "Band", "DXCC", "His_RST", "My_RST", "Name", "City",
    "County", "Grid", "State", "QSL_S", "QSL_R", "Remarks", "Address", "NetName", "Operator", "QSLInfo",
    "QSLMessage",
}};

constexpr std::string_view column_name(Column c) { return kColumnNames[static_cast<std::size_t>(c)]; }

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
