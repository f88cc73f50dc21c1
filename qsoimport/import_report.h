// What an import tells on standard output: records read, added, duplicates,
// the records not added with the reason, and the fields of the files that
// have no column in the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qsoimport/field_tally.h"
#include "qsoimport/import_record.h"

namespace qso::importer {

// The records not added are listed up to this many; the counts cover all.
inline constexpr std::size_t kListedRefusals = 1000;

struct RefusedRecord {
    std::uint32_t file = 0;
    std::uint64_t number = 0;
    Refusal refusal = Refusal::None;
    std::string detail;
};

struct ImportSummary {
    std::vector<std::string> files;
    std::vector<std::uint64_t> records_per_file;  // records found, cut-off ones included
    std::uint64_t read = 0;
    std::uint64_t added = 0;
    std::uint64_t duplicates_of_log = 0;
    std::uint64_t duplicates_within = 0;
    std::uint64_t not_added = 0;
    std::vector<RefusedRecord> refused;  // the first kListedRefusals
    FieldTally fields;
    bool dry_run = false;
    bool keep_duplicates = false;
};

// Why a record was not added, e.g. `no usable time (TIME_ON "14:3")`.
std::string refusal_text(Refusal refusal, const std::string& detail);

// A field's example as one short line of UTF-8: line breaks and other
// control characters as blanks, text that is not UTF-8 read as Windows-1252.
std::string example_text(const std::string& value);

// The whole report, each line ended by a line feed.
std::string import_report(const ImportSummary& summary);

}  // namespace qso::importer
