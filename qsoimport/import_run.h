// One import: other loggers' files (ADI or ADX) into the log DIR/Contacts.DB,
// all of it in one transaction, duplicates left out.
#pragma once

#include <string>
#include <vector>

#include "qsoimport/import_report.h"

namespace qso::importer {

struct ImportOptions {
    std::string dir;                 // the data directory
    std::vector<std::string> files;  // the files to import, in order
    bool dry_run = false;            // report only; the log is not changed
    int window_minutes = 1;          // how far apart a duplicate's times may be
    bool keep_duplicates = false;
    std::string operator_callsign;   // for records that name no operator nor station
};

// Runs the import. A relative data directory or file is taken from
// `start_dir`. Throws, with the log exactly as it was, when the log is unfit
// (missing, read-only, damaged, a Paradox table), a file cannot be read or
// is malformed, or the log cannot be written; the message says why.
ImportSummary run_import(const ImportOptions& options, const std::string& start_dir);

}  // namespace qso::importer
