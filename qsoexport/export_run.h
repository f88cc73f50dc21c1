// One export: the log's rows, in Date, Time, Callsign order, as standard
// ADIF records into a target.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "adif/export_header.h"
#include "adif/standard_fields.h"
#include "qsoexport/export_target.h"

namespace qso::exporter {

enum class ExportFormat { Adi, Adx };

// The form FILE asks for: ".adi" or ".adx" at its end, in any letter case;
// "-" is ADI on standard output. Nothing for any other name.
std::optional<ExportFormat> format_of(std::string_view file);

struct ExportResult {
    std::uint64_t records = 0;
    adif::ExportTally tally;
};

// Reads the log at `table_path` through the table cursor and writes every
// row to `target`, then commits it. Throws what opening or reading the log
// throws, and EInOutError when the target fails; the target is then not
// committed.
ExportResult export_log(const std::string& table_path, ExportFormat format,
                        const adif::ExportHeader& header, ExportTarget& target);

// The lines a run prints on standard error about its values: how many per
// column were not valid ADIF and went into application fields, and how many
// control characters were left out. Empty when there were none.
std::string tally_report(const adif::ExportTally& tally);

}  // namespace qso::exporter
