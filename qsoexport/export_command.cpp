#include "qsoexport/export_command.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <vector>

#include "common/data_paths.h"
#include "common/errors.h"
#include "platform/file_status.h"
#include "common/program_info.h"
#include "common/report_text.h"
#include "platform/process.h"
#include "qsoexport/export_run.h"

namespace qso::exporter {

std::string created_timestamp(const char* source_date_epoch) {
    if (source_date_epoch == nullptr || *source_date_epoch == '\0') {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return adif::utc_timestamp(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    }
    const std::string text = source_date_epoch;
    std::int64_t seconds = 0;
    // At most 11 digits: up to the year 5138, far inside the four digits of a year.
    bool ok = text.size() <= 11;
    for (char c : text) {
        if (c < '0' || c > '9') ok = false;
        else seconds = seconds * 10 + (c - '0');
    }
    if (!ok) throw EConvertError("SOURCE_DATE_EPOCH is not a number of seconds: " + text);
    return adif::utc_timestamp(seconds);
}

int run_command(int argc, const char* const* argv, std::FILE* err) {
    // UTF-8 on Windows too, whatever the ANSI code page.
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    if (args.size() != 3) {
        std::fprintf(err, "%s\n", kUsage);
        return 2;
    }
    const std::string& dir = args[1];
    const std::string& file = args[2];
    // A file size limit makes the write fail, and the old FILE stays.
    platform::let_writes_fail_past_size_limit();
    const std::optional<ExportFormat> format = format_of(file);
    if (!format) {
        std::fprintf(err, "qsoexport: %s: the name must end in .adi or .adx, or be -\n%s\n", file.c_str(), kUsage);
        return 2;
    }
    const std::string table = data_file_path(dir, kTableFileName, current_directory());
    if (file != "-") {
        // An easy slip: the backup named where the export was meant to go.
        if (const std::optional<std::string> own = own_file_at(file, table)) {
            std::fprintf(err, "qsoexport: %s: that is %s, which an export must never replace; choose another file\n",
                         file.c_str(), own->c_str());
            return 2;
        }
    }
    try {
        if (!platform::file_exists(table)) throw EInOutError("No contact log at " + table);
        const std::optional<std::string> epoch = platform::environment_variable("SOURCE_DATE_EPOCH");
        adif::ExportHeader header{project_version(), created_timestamp(epoch ? epoch->c_str() : nullptr)};
        std::unique_ptr<ExportTarget> target =
            file == "-" ? standard_output_target() : file_target(file);
        const ExportResult result = export_log(table, *format, header, *target);
        std::fputs(tally_report(result.tally).c_str(), err);
        return 0;
    } catch (...) {
        const std::string what = error_message(std::current_exception());
        std::fprintf(err, "qsoexport: %s%s\n", what.c_str(),
                     file == "-" ? "" : ("; " + file + " was not written").c_str());
        return 1;
    }
}

}  // namespace qso::exporter
