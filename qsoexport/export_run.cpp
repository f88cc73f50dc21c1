#include "qsoexport/export_run.h"

#include <memory>

#include "adif/adi_writer.h"
#include "adif/adx_writer.h"
#include "common/text.h"
#include "log/table_cursor.h"
#include "log/row_pipeline.h"

namespace qso::exporter {

namespace {

// The text is handed to the target in blocks of about this size, so memory
// stays flat however long the log.
constexpr std::size_t kWriteBlock = 1 << 20;

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
    return text.size() > end.size() && equals_ignore_ascii_case(text.substr(text.size() - end.size()), end);
}

std::string per_column(const std::array<std::uint64_t, kColumnCount>& counts) {
    std::string text;
    for (std::size_t p = 0; p < kColumnNames.size(); ++p) {
        const std::uint64_t n = counts[p];
        if (n == 0) continue;
        if (!text.empty()) text += ", ";
        text.append(kColumnNames[p]).append(" ").append(std::to_string(n));
    }
    return text;
}

}  // namespace

std::optional<ExportFormat> format_of(std::string_view file) {
    if (file == "-") return ExportFormat::Adi;
    if (ends_with_ignoring_case(file, ".adi")) return ExportFormat::Adi;
    if (ends_with_ignoring_case(file, ".adx")) return ExportFormat::Adx;
    return std::nullopt;
}

ExportResult export_log(const std::string& table_path, ExportFormat format, const adif::ExportHeader& header,
                        ExportTarget& target) {
    std::unique_ptr<TableCursor> cursor = open_table_cursor(table_path);
    ExportResult result;
    std::string text;
    text.reserve(kWriteBlock + (kWriteBlock >> 2));
    if (format == ExportFormat::Adi) adif::append_adi_header(header, text);
    else adif::append_adx_header(header, text);
    const adif::FileForm form = format == ExportFormat::Adi ? adif::FileForm::Adi : adif::FileForm::Adx;
    adif::ExportRecord record;
    {
        // The log is read on a second thread while the rows read so far are
        // converted here; the two take about the same time.
        RowPipeline rows(*cursor);
        while (const RowBatch* batch = rows.next()) {
            for (std::size_t i = 0; i < batch->size(); ++i) {
                adif::build_export_record(batch->row(i), form, record, result.tally);
                if (format == ExportFormat::Adi) adif::append_adi_record(record, text);
                else adif::append_adx_record(record, text);
                ++result.records;
            }
            if (text.size() >= kWriteBlock) {
                target.write(text);
                text.clear();
            }
        }
    }
    cursor->close();
    if (format == ExportFormat::Adx) adif::append_adx_end(text);
    target.write(text);
    target.commit();
    return result;
}

std::string tally_report(const adif::ExportTally& tally) {
    std::string report;
    if (std::string cols = per_column(tally.not_valid); !cols.empty())
        report += "qsoexport: values that are not valid ADIF, kept in APP_QSOTOOLS_ fields: " + cols + "\n";
    if (std::string cols = per_column(tally.controls_left_out); !cols.empty())
        report += "qsoexport: control characters left out: " + cols + "\n";
    return report;
}

}  // namespace qso::exporter
