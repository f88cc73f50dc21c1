#include "qsoexport/export_run.h"

#include <algorithm>
#include <memory>
#include <span>

#include "adif/adi_writer.h"
#include "adif/adx_writer.h"
#include "common/text.h"
#include "log/table_cursor.h"
#include "log/row_pipeline.h"

namespace qso::exporter {

namespace {

// The text is handed to the target in blocks of about this size, so memory
// stays flat however long the log; small enough that the block stays in the
// core's cache.
constexpr std::size_t kWriteBlock = 256 << 10;

// The text of the export on its way to the target: records are written
// straight into a block of fixed size, which goes to the target when the
// next record might not fit.
class OutputBlock {
public:
    explicit OutputBlock(ExportTarget& target) : target_(target) { block_.resize(kWriteBlock); }

    // Room for at least `bytes` bytes at the end of the text; what was
    // written there is kept by done().
    char* room(std::size_t bytes) {
        if (block_.size() - used_ < bytes) {
            flush();
            // A record larger than a block (a long text in a column).
            if (block_.size() < bytes) block_.resize(bytes);
        }
        return block_.data() + used_;
    }
    void done(const char* end) { used_ = static_cast<std::size_t>(end - block_.data()); }

    void append(std::string_view text) { done(std::copy(text.begin(), text.end(), room(text.size()))); }

    void flush() {
        if (used_ == 0) return;
        target_.write(std::string_view(block_.data(), used_));
        used_ = 0;
    }

private:
    ExportTarget& target_;
    std::string block_;
    std::size_t used_ = 0;
};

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
    OutputBlock out(target);
    std::string text;
    if (format == ExportFormat::Adi) adif::append_adi_header(header, text);
    else adif::append_adx_header(header, text);
    out.append(text);
    const adif::FileForm form = format == ExportFormat::Adi ? adif::FileForm::Adi : adif::FileForm::Adx;
    adif::ExportFields fields;
    std::array<std::string_view, kColumnCount> texts;
    {
        // The log is read on a second thread while the rows read so far are
        // converted here; the two take about the same time.
        RowPipeline rows(*cursor);
        while (const RowBatch* batch = rows.next()) {
            for (std::size_t i = 0; i < batch->size(); ++i) {
                adif::build_export_fields(batch->texts(i, texts), form, fields, result.tally);
                const std::span<const adif::FieldView> record(fields.begin(), fields.end());
                if (format == ExportFormat::Adi) {
                    out.done(adif::write_adi_record(record, out.room(adif::adi_record_size(record))));
                } else {
                    out.done(adif::write_adx_record(record, out.room(adif::adx_record_bound(record))));
                }
                ++result.records;
            }
        }
    }
    cursor->close();
    text.clear();
    if (format == ExportFormat::Adx) adif::append_adx_end(text);
    out.append(text);
    out.flush();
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
