// The backup reads the log on a second thread while it writes: its file must
// hold exactly the records of the rows in the cursor's order across every
// batch boundary, and a read or a write that fails part way must fail the run
// as a read on one thread did, the old backup kept and the reader stopped.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "adif/adif_record_writer.h"
#include "common/report_text.h"
#include "common/run_view.h"
#include "log/row_pipeline.h"
#include "log/table_cursor.h"
#include "platform/directories.h"
#include "qsokeep/backup_run.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

struct RecordingView : RunView {
    std::vector<std::string> shown;
    void show_message(std::string_view text) override { shown.emplace_back(text); }
    void show_error(std::string_view text) override { shown.emplace_back(text); }
    void note(std::string_view text) override { shown.emplace_back("note: " + std::string(text)); }
    void close_window() override {}
};

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// What the backup of `log` holds when each row is read and written on one
// thread, and the report of the failure that ends the read, if one does.
std::string records_read_directly(const std::string& log, std::string& failure) {
    std::string out;
    std::string record;
    auto cursor = open_table_cursor(log);
    try {
        while (cursor->next()) {
            adif::build_adif_record(*cursor, record);
            adif::append_with_crlf(out, record);
        }
    } catch (...) {
        failure = exception_report(std::current_exception());
    }
    return out;
}

// Values of every byte (NUL and line breaks among them) in every column,
// tag-like text and ties, entered out of date order.
std::vector<ContactRow> hostile_rows(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<ContactRow> rows(n);
    for (ContactRow& row : rows) {
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            std::string v(rng() % 10, '\0');
            for (char& b : v) b = static_cast<char>(rng() % 256);
            if (rng() % 4 == 0) v = "\r\n<eor><CALL:2>" + v;
            row.values[c] = v;
        }
        row[Column::Date] = "2024/0" + std::to_string(1 + rng() % 3);
        row[Column::Time] = rng() % 2 ? "10:00" : "";
    }
    return rows;
}

class BackupPipeline : public ::testing::Test {
protected:
    void TearDown() override { platform::change_directory(start_); }

    RunOutcome back_up(RecordingView& view, BackupOptions options = {}) {
        BackupRun run(dir.path().string(), start_, view, std::move(options));
        return run.run();
    }

    std::string start_ = platform::current_directory();
    test::TempDir dir{"keeppipe"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");
};

TEST_F(BackupPipeline, FileHoldsTheRecordsOfTheRowsInOrderAcrossBatchEnds) {
    constexpr std::size_t kBatch = RowPipeline::kRowsPerBatch;
    unsigned seed = 0;
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kBatch - 1, kBatch, kBatch + 1,
                                kBatch * RowPipeline::kBatches + 1, std::size_t{3000}}) {
        SCOPED_TRACE(n);
        std::filesystem::remove(log);
        std::filesystem::remove(backup);
        test::create_log(log);
        test::insert_rows(log, hostile_rows(n, ++seed));
        std::string failure;
        const std::string expected = records_read_directly(log, failure);
        ASSERT_EQ(failure, "");
        RecordingView view;
        ASSERT_EQ(back_up(view), RunOutcome::Completed);
        const std::string written = file_text(backup);
        EXPECT_TRUE(written == expected) << written.size() << " bytes written against " << expected.size()
                                         << " read directly";
    }
}

TEST_F(BackupPipeline, ReadFailingPartWayFailsAsBeforeAndKeepsTheOldBackup) {
    test::create_log_with_damaged_index(log);
    std::string failure;
    const std::string read_before_failure = records_read_directly(log, failure);
    ASSERT_NE(failure, "") << "the damaged index must end the read";
    ASSERT_GT(read_before_failure.size(), std::size_t{256} << 10) << "the failure should come after a written block";
    write_file(backup, "the old backup\r\n");
    RecordingView view;
    EXPECT_EQ(back_up(view), RunOutcome::Failed);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0], failure);
    EXPECT_EQ(file_text(backup), "the old backup\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().string().find(".partial-"), std::string::npos) << entry.path();
    }
}

TEST_F(BackupPipeline, WriteFailingPartWayStopsTheReaderAndKeepsTheOldBackup) {
    test::create_log(log);
    test::insert_rows(log, hostile_rows(20000, 7));
    write_file(backup, "the old backup\r\n");
    BackupOptions options;
    options.on_write = [](std::string&, std::uint64_t offset) {
        if (offset > 0) throw std::runtime_error("Unable to write: the disk is full");
    };
    RecordingView view;
    EXPECT_EQ(back_up(view, std::move(options)), RunOutcome::Failed);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0], "Unable to write: the disk is full");
    EXPECT_EQ(file_text(backup), "the old backup\r\n");
}

}  // namespace
}  // namespace qso
