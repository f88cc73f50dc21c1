// Reading an export back in the tests, independently of the writers: a
// strict ADI framing, an ADX read with libxml2, and the records the export
// of a log must hold (built from the log with the export's own mapping, so
// that a read-back compares the file's framing, not the mapping rules).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/contact_row.h"

namespace qso::test {

// One field as a file holds it: the ADI name (APP_QSOTOOLS_... for an
// application field) or, for ADX, the element name (APP fields as
// "APP:FIELDNAME:TYPE"), and the value.
using FieldList = std::vector<std::pair<std::string, std::string>>;

struct ReadBack {
    FieldList header;
    std::vector<FieldList> records;
};

// Frames an ADI export exactly as written: a line of text, the header
// fields one a line, "<EOH>" CR LF, then per record "<NAME:n>" with n the
// bytes that follow, "<EOR>" CR LF. Anything else fails the test (returns
// what was read up to there, with `error` set).
ReadBack frame_adi(const std::string& bytes, std::string& error);

// Parses an ADX export with libxml2 (nothing but a well-formed document
// with the expected elements passes); `error` set otherwise.
ReadBack read_adx(const std::string& bytes, std::string& error);

// The records the export of the log at `table_path` must hold, in ADI or in
// ADX naming.
std::vector<FieldList> expected_records(const std::string& table_path, bool adx);

// Rows no export may stumble on: every byte value alone and between two
// letters in every column, tag-like text and every kind of line break in
// every column, then `random_rows` rows of random bytes (a few of them
// 3000 bytes long).
std::vector<ContactRow> hostile_rows(int random_rows);

// The header and records as JSON for the npm readers' script: strings of
// the values' UTF-8, control characters as \u escapes.
std::string expected_json(const FieldList& header, const std::vector<FieldList>& records);

}  // namespace qso::test
