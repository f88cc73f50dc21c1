/*
 * Builds the text of the report from an ImportSummary. import_report writes the counts of records
 * read, added, duplicate and not added, then one line per listed refusal through refusal_text,
 * then the fields without a column in name order. Plain and unknown fields come first; APP_ fields
 * follow, grouped under their program's name. Every example text goes through example_text, so
 * each stays on one line in UTF-8.
 */
#include "qsoimport/import_report.h"

#include <map>

#include "adif/windows1252.h"

namespace qso::importer {

namespace {

// The cleaned value goes between double quotes; quotes inside it are kept as they are.
std::string quoted(const std::string& value) {
    std::string out = "\"";
    out += example_text(value);
    out += '"';
    return out;
}

// The program of an application field APP_<PROGRAM>_<NAME>; empty for any other field.
std::string program_of(const std::string& name) {
    // The rfind at position 0 is a prefix test. "APP_X_Y" gives "X"; "APP_NAME" (no second
    // underscore) and "APP__NAME" (empty program) give nothing and are listed with the plain
    // fields.
    if (name.rfind("APP_", 0) != 0) return {};
    const std::size_t end = name.find('_', 4);
    if (end == std::string::npos || end == 4) return {};
    return name.substr(4, end - 4);
}

// Writes a line such as "  NAME 12 (e.g. text)"; the example part is left out when the tally kept
// no example.
void field_line(std::string& out, const char* indent, const std::string& name, const FieldCount& f) {
    out += indent;
    out += name;
    out += ' ';
    out += std::to_string(f.records);
    if (!f.example.empty()) {
        out += " (e.g. ";
        out += example_text(f.example);
        out += ')';
    }
    out += '\n';
}

}  // namespace

// For CutOff, detail is the count of fields read before the file ended; the final return is
// reached only for a value outside the enum.
std::string refusal_text(Refusal refusal, const std::string& detail) {
    switch (refusal) {
    case Refusal::None:
        return "added";
    case Refusal::NoCallsign:
        return "no callsign";
    case Refusal::NoDate:
        return "no date";
    case Refusal::BadDate:
        return "no usable date (QSO_DATE " + quoted(detail) + ")";
    case Refusal::NoTime:
        return "no time";
    case Refusal::BadTime:
        return "no usable time (TIME_ON " + quoted(detail) + ")";
    case Refusal::CutOff:
        return "the file ends inside this record (" + detail + " fields, no end-of-record tag)";
    }
    return {};
}

std::string example_text(const std::string& value) {
    std::string scratch;
    // The view can point into scratch, which therefore lives until the loop ends.
    const std::string_view text = adif::as_utf8(value, scratch);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL become blanks, so "a\r\nb" becomes "a  b"; bytes from 0x80 up
        // are kept whole as parts of UTF-8 sequences.
        out.push_back(b < 0x20 || b == 0x7F ? ' ' : c);
    }
    return out;
}

std::string import_report(const ImportSummary& s) {
    std::string out = "Records read: " + std::to_string(s.read);
    if (!s.files.empty()) {
        out += " (";
        for (std::size_t i = 0; i < s.files.size(); ++i) {
            if (i) out += ", ";
            // A file with no entry in records_per_file is shown with 0 rather than read out of
            // range.
            out += s.files[i] + ": " + std::to_string(i < s.records_per_file.size() ? s.records_per_file[i] : 0);
        }
        out += ")";
    }
    out += "\nAdded: " + std::to_string(s.added) + "\n";
    const std::uint64_t duplicates = s.duplicates_of_log + s.duplicates_within;
    // Both kinds of duplicate are counted either way; the label says whether they were added or
    // skipped.
    out += s.keep_duplicates ? "Duplicates added (--keep-duplicates): " : "Duplicates skipped: ";
    out += std::to_string(duplicates) + " (" + std::to_string(s.duplicates_of_log) + " already in the log, " +
           std::to_string(s.duplicates_within) + " within the files)\n";
    out += "Not added: " + std::to_string(s.not_added) + "\n";
    for (const RefusedRecord& r : s.refused) {
        out += "  " + s.files[r.file] + ", record " + std::to_string(r.number) + ": " +
               refusal_text(r.refusal, r.detail) + "\n";
    }
    // refused holds at most kListedRefusals entries: with 1500 not added, 1000 lines are listed,
    // then "... and 500 more".
    if (s.not_added > s.refused.size()) {
        out += "  ... and " + std::to_string(s.not_added - s.refused.size()) + " more\n";
    }
    const std::map<std::string, FieldCount> fields = s.fields.sorted();
    out += "Fields without a column in the log: " + std::to_string(fields.size()) + "\n";
    // Standard and unknown fields first, then the application fields by program.
    std::map<std::string, std::vector<const std::pair<const std::string, FieldCount>*>> by_program;
    for (const auto& f : fields) {
        const std::string program = program_of(f.first);
        if (program.empty()) field_line(out, "  ", f.first, f.second);
        else by_program[program].push_back(&f);
    }
    for (const auto& [program, list] : by_program) {
        out += "  Application fields of " + program + ":\n";
        for (const auto* f : list) field_line(out, "    ", f->first, f->second);
    }
    if (s.dry_run) out += "Dry run: the log was not changed.\n";
    return out;
}

}  // namespace qso::importer
