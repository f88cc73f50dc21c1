/*
 * Parses qsoimport's arguments into ImportOptions and runs the import. The report goes to out and
 * errors to err, and the outcome maps to the exit statuses 0, 1 and 2.
 */
#include "qsoimport/import_command.h"

#include <exception>

#include "adif/import_conversions.h"
#include "common/data_paths.h"
#include "common/report_text.h"
#include "platform/process.h"

namespace qso::importer {

namespace {

// At most four digits, so the sum cannot overflow. "0" is accepted; "", "+5" and "1441" are
// refused.
std::optional<int> minutes_of(const std::string& text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > kMaxWindowMinutes) return std::nullopt;
    return n;
}

}  // namespace

std::optional<ImportOptions> parse_command_line(const std::vector<std::string>& args, std::string& error) {
    ImportOptions o;
    std::vector<std::string> operands;
    bool options_done = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Anything not starting with "--" is an operand, including "-" and "-x", and after "--"
        // every argument is. Options may come between operands.
        if (options_done || a.size() < 2 || a.compare(0, 2, "--") != 0) {
            operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
        } else if (a == "--dry-run") {
            o.dry_run = true;
        } else if (a == "--keep-duplicates") {
            o.keep_duplicates = true;
        } else if (a == "--window" || a == "--operator") {
            if (i + 1 == args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken as the value even if it looks like an option, so
            // "--operator --dry-run" sets the operator to "--dry-run".
            const std::string& value = args[++i];
            if (a == "--operator") {
                o.operator_callsign = adif::typed_callsign(value);
                continue;
            }
            const std::optional<int> minutes = minutes_of(value);
            if (!minutes) {
                error = "--window takes whole minutes from 0 to " + std::to_string(kMaxWindowMinutes) + ", not " + value;
                return std::nullopt;
            }
            // A repeated --window or --operator keeps the last value given.
            o.window_minutes = *minutes;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // DIR and at least one FILE are required.
    if (operands.size() < 2) {
        error = operands.empty() ? "no data directory and no file" : "no file to import";
        return std::nullopt;
    }
    for (const std::string& operand : operands) {
        if (operand.empty()) {
            error = "an empty argument names no directory or file";
            return std::nullopt;
        }
    }
    o.dir = operands.front();
    o.files.assign(operands.begin() + 1, operands.end());
    return o;
}

// Returns 2 with the usage line for a bad command line. Returns 1 when the import throws, and also
// when only the report could not be written, in which case the contacts are already in the log
// unless this was a dry run.
int run_command(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    // UTF-8 on Windows too, whatever the ANSI code page.
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    std::string error;
    const std::optional<ImportOptions> options = parse_command_line(args, error);
    if (!options) {
        std::fprintf(err, "qsoimport: %s\n%s\n", error.c_str(), kUsage);
        return 2;
    }
    // Past a file size limit the write fails and the transaction rolls back.
    platform::let_writes_fail_past_size_limit();
    try {
        const ImportSummary summary = run_import(*options, current_directory());
        const std::string report = import_report(summary);
        // The flush makes a buffered write error show up here rather than go unnoticed after
        // returning 0.
        if (std::fputs(report.c_str(), out) < 0 || std::fflush(out) != 0) {
            std::fprintf(err, "qsoimport: the report could not be written%s\n",
                         options->dry_run ? "" : "; the contacts were added");
            return 1;
        }
        return 0;
    } catch (...) {
        const std::string what = error_message(std::current_exception());
        std::fprintf(err, "qsoimport: %s; the log was not changed\n", what.c_str());
        return 1;
    }
}

}  // namespace qso::importer
