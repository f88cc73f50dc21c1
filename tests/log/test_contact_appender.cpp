// The store's writing side on real SQLite files.
#include "log/contact_appender.h"
#include "adif/field_table.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

std::array<std::string_view, kColumnCount> row_of(const ContactRow& row) {
    std::array<std::string_view, kColumnCount> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = row.values[i];
    return out;
}

class ContactAppenderTest : public ::testing::Test {
protected:
    test::TempDir dir{"appender"};
    std::string log = dir.file("Contacts.DB");
};

TEST_F(ContactAppenderTest, StoresValuesByteForByte) {
    test::create_log(log);
    ContactRow row;
    for (int i = 0; i < kColumnCount; ++i) row.values[static_cast<std::size_t>(i)] = "v" + std::to_string(i);
    row[Column::Name] = std::string("J\xf6rg\0x", 6);
    row[Column::Callsign] = "'); DROP TABLE Contacts;--";
    row[Column::Remarks] = "";
    row[Column::Address] = "A\r\nB";
    {
        ContactAppender table(log);
        table.append(row_of(row));
        table.commit();
        EXPECT_EQ(table.rows_committed(), 1u);
    }
    auto rows = test::read_rows(log);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], row);
    // Empty text is stored as text, not NULL.
    EXPECT_EQ(test::query_value(log, "SELECT typeof(Remarks) FROM Contacts"), "text");
}

TEST_F(ContactAppenderTest, UncommittedRowsAreRolledBack) {
    test::create_log(log);
    {
        ContactAppender table(log);
        table.append(row_of(test::make_row({{Column::Callsign, "A"}})));
        table.commit();
        table.append(row_of(test::make_row({{Column::Callsign, "B"}})));
    }
    auto rows = test::read_rows(log);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][Column::Callsign], "A");
}

TEST_F(ContactAppenderTest, CommitsInBatchesOnItsOwn) {
    test::create_log(log);
    ContactAppender table(log);
    for (std::uint64_t i = 0; i < ContactAppender::kRowsPerCommit + 5; ++i)
        table.append(row_of(test::make_row({{Column::Callsign, "C" + std::to_string(i)}})));
    EXPECT_EQ(table.rows_committed(), ContactAppender::kRowsPerCommit);
    EXPECT_EQ(test::count_rows(log), static_cast<long long>(ContactAppender::kRowsPerCommit));
}

TEST_F(ContactAppenderTest, MissingColumnIsReportedByItsName) {
    // Without QSLInfo the first missing name in assignment order is QSLInfo,
    // though Address (also missing) comes earlier in the table.
    test::create_log_with_columns(log, 17);
    test::exec_sql(log, "ALTER TABLE Contacts ADD COLUMN NetName TEXT; ALTER TABLE Contacts ADD COLUMN Operator TEXT;"
                        "ALTER TABLE Contacts ADD COLUMN QSLMessage TEXT");
    ContactAppender table(log);
    try {
        table.append(row_of(test::make_row({{Column::Callsign, "A"}})));
        ADD_FAILURE() << "appended";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Field 'QSLInfo' not found");
        EXPECT_STREQ(e.class_name(), "EDatabaseError");
    }
    EXPECT_EQ(test::count_rows(log), 0);
}

TEST_F(ContactAppenderTest, ColumnNamesMatchInAnyCase) {
    test::exec_sql(log, "CREATE TABLE Contacts (date, time, callsign, frequency, mode, band, dxcc, his_rst, my_rst,"
                        " name, city, county, grid, state, qsl_s, qsl_r, remarks, address, netname, operator,"
                        " qslinfo, qslmessage)");
    ContactAppender table(log);
    table.append(row_of(test::make_row({{Column::Callsign, "A"}})));
    table.commit();
    EXPECT_EQ(test::count_rows(log), 1);
}

TEST_F(ContactAppenderTest, RefusedRowStoresNothingOfItself) {
    test::create_log(log);
    test::exec_sql(log, "CREATE UNIQUE INDEX OneCall ON Contacts (Callsign)");
    ContactAppender table(log);
    table.append(row_of(test::make_row({{Column::Callsign, "A"}})));
    EXPECT_THROW(table.append(row_of(test::make_row({{Column::Callsign, "A"}, {Column::Name, "dup"}}))),
                 EDBEngineError);
    table.commit();
    auto rows = test::read_rows(log);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][Column::Name], "");
}

// Rows whose values repeat, change to text of the same length, turn empty and
// back, hold a NUL or are longer than a short string keeps in place: what a
// statement keeps bound from one row or group to the next must never leak
// into another row.
std::vector<ContactRow> varied_rows(int n) {
    std::vector<ContactRow> rows;
    for (int i = 0; i < n; ++i) {
        ContactRow row;
        row[Column::Date] = "2024/01/" + std::to_string(10 + i % 3);
        row[Column::Callsign] = "K" + std::to_string(i);
        row[Column::Mode] = i % 2 ? "AB" : "BA";
        row[Column::Band] = i % 5 == 0 ? "" : "20m";
        row[Column::Name] = i % 7 == 3 ? std::string("J\0rg", 4) : std::string("Jxrg");
        row[Column::Remarks] = i % 4 == 0 ? std::string(static_cast<std::size_t>(20 + i % 3), 'r') : std::string();
        row[Column::Address] = i % 33 == 1 ? "A\r\nB" : "";
        row[Column::Operator] = "W1OP";
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST_F(ContactAppenderTest, StoresEveryRowByteForByteInOrderWhetherGroupedOrNot) {
    constexpr int kGroup = static_cast<int>(ContactAppender::kRowsPerGroup);
    for (bool refusing : {false, true}) {
        for (int n : {1, kGroup - 1, kGroup, kGroup + 1, 2 * kGroup, 3 * kGroup + 5}) {
            SCOPED_TRACE(std::string(refusing ? "a log that can refuse rows, " : "a plain log, ") + std::to_string(n) +
                         " rows");
            std::filesystem::remove(log);
            test::create_log(log);
            if (refusing) test::exec_sql(log, "CREATE UNIQUE INDEX OneCall ON Contacts (Callsign)");
            const std::vector<ContactRow> rows = varied_rows(n);
            {
                ContactAppender table(log);
                EXPECT_EQ(table.stores_in_groups(), !refusing);
                for (const ContactRow& row : rows) table.append(row_of(row));
                table.commit();
                EXPECT_EQ(table.rows_committed(), static_cast<std::uint64_t>(n));
            }
            EXPECT_EQ(test::read_rows(log), rows);
            EXPECT_EQ(test::query_value(log, "SELECT count(*) FROM Contacts WHERE typeof(Band) <> 'text'"), "0");
        }
    }
}

// The group INSERT is bound to the kept copies of the rows, and a commit
// lets the next rows take the place of the committed ones: values that
// repeat (where a parameter is not bound again) and rows of other lengths
// after each commit must still reach their rows byte for byte.
TEST_F(ContactAppenderTest, RowsAfterEachCommitAreStoredByteForByte) {
    constexpr int kGroup = static_cast<int>(ContactAppender::kRowsPerGroup);
    struct Case {
        const char* name;
        std::vector<int> batches;  // rows appended before each commit
    };
    const Case cases[] = {
        {"whole groups", {kGroup, 2 * kGroup, kGroup}},
        {"a group cut by each commit", {kGroup + 7, kGroup - 3, 3 * kGroup + 1, 5}},
        {"single rows", {1, 1, kGroup + 1, 1}},
    };
    const std::string texts[] = {"", "A", "AB", "BA", "ABC", std::string(40, 'x'), std::string(40, 'y')};
    std::mt19937 random(3);
    for (const bool packed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (packed ? ", packed ahead" : ""));
            std::filesystem::remove(log);
            test::create_log(log);
            std::vector<ContactRow> rows;
            {
                ContactAppender table(log);
                ASSERT_TRUE(table.stores_in_groups());
                for (int n : c.batches) {
                    for (int i = 0; i < n; ++i) {
                        ContactRow row;
                        for (std::string& v : row.values) v = texts[random() % std::size(texts)];
                        row[Column::Callsign].assign(1, 'K');
                        row[Column::Callsign] += std::to_string(rows.size());
                        if (packed) {
                            std::string bytes = "ahead of the row";
                            UncommittedRows::pack(row_of(row), bytes);
                            table.append_packed(std::string_view(bytes).substr(16));
                        } else {
                            table.append(row_of(row));
                        }
                        rows.push_back(std::move(row));
                    }
                    table.commit();
                    EXPECT_EQ(table.rows_committed(), rows.size());
                }
            }
            EXPECT_EQ(test::read_rows(log), rows);
        }
    }
}

TEST_F(ContactAppenderTest, GroupsOnlyWhereTheLogCanRefuseNoRow) {
    struct Case {
        const char* name;
        const char* sql;  // run on the shipped table
        bool grouped;
    };
    const Case cases[] = {
        {"the shipped table", "", true},
        {"another ordinary index", "CREATE INDEX ByName ON Contacts (Name)", true},
        {"a unique index", "CREATE UNIQUE INDEX OneCall ON Contacts (Callsign)", false},
        {"a trigger", "CREATE TABLE Seen (c); CREATE TRIGGER Note AFTER INSERT ON Contacts BEGIN INSERT INTO Seen "
                      "VALUES (new.Callsign); END",
         false},
        {"a partial unique index", "CREATE UNIQUE INDEX OneCall ON Contacts (Callsign) WHERE Band = '20m'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        test::create_log(log);
        if (*c.sql) test::exec_sql(log, c.sql);
        ContactAppender table(log);
        EXPECT_EQ(table.stores_in_groups(), c.grouped);
    }
    // Constraints of the table itself.
    const char* columns =
        "Date, Time, Callsign, Frequency, Mode, Band, DXCC, His_RST, My_RST, Name, City, County, Grid, State, QSL_S,"
        " QSL_R, Remarks, Address, NetName, Operator, QSLInfo";
    for (const char* last : {"QSLMessage TEXT NOT NULL", "QSLMessage TEXT CHECK (length(QSLMessage) < 5)",
                             "QSLMessage TEXT UNIQUE"}) {
        SCOPED_TRACE(last);
        std::filesystem::remove(log);
        test::exec_sql(log, std::string("CREATE TABLE Contacts (") + columns + ", " + last + ")");
        ContactAppender table(log);
        EXPECT_FALSE(table.stores_in_groups());
    }
}

TEST_F(ContactAppenderTest, FailedGroupKeepsTheRowsBeforeTheFailingOne) {
    // The log gains a unique index after the appender chose to group: the
    // engine compiles the group's statement again, and the group fails.
    test::create_log(log);
    ContactAppender table(log);
    ASSERT_TRUE(table.stores_in_groups());
    test::exec_sql(log, "CREATE UNIQUE INDEX OneCall ON Contacts (Callsign)");
    std::vector<ContactRow> rows = varied_rows(static_cast<int>(ContactAppender::kRowsPerGroup) + 3);
    constexpr std::size_t kDuplicate = 20;
    rows[kDuplicate][Column::Callsign] = rows[5][Column::Callsign];
    std::size_t thrown_at = rows.size();
    for (std::size_t i = 0; i < rows.size() && thrown_at == rows.size(); ++i) {
        try {
            table.append(row_of(rows[i]));
        } catch (const EDBEngineError& e) {
            thrown_at = i;
            EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed"), std::string::npos) << e.what();
        }
    }
    // Known when the group is full: at its last row.
    EXPECT_EQ(thrown_at, ContactAppender::kRowsPerGroup - 1);
    table.commit();
    EXPECT_EQ(table.rows_committed(), kDuplicate);
    rows.resize(kDuplicate);
    EXPECT_EQ(test::read_rows(log), rows);
}

#ifndef _WIN32
// A file-size limit met while rows are stored (the batch outgrows the page
// cache, so the engine writes the file before the commit): the rows that fit
// are committed, in order, and the append that meets the limit throws.
TEST_F(ContactAppenderTest, FileSizeLimitWhileStoringKeepsTheRowsThatFit) {
    constexpr rlim_t kLimit = 8 * 1024 * 1024;
    std::vector<ContactRow> rows;
    for (int i = 0; i < 12000; ++i) {
        ContactRow row;
        row[Column::Date] = "2024/01/01";
        row[Column::Time] = "12:00:00";
        row[Column::Callsign] = "K" + std::to_string(100000 + i);
        row[Column::Remarks] = std::string(4000, static_cast<char>('a' + i % 26));
        rows.push_back(std::move(row));
    }
    test::create_log(log);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fsize{kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) ::_exit(2);
        std::size_t appended = 0;
        try {
            ContactAppender table(log);
            for (; appended < rows.size(); ++appended) table.append(row_of(rows[appended]));
            ::_exit(3);  // the limit did not stop the storing
        } catch (const EDBEngineError&) {
        }
        // Thrown before the batch was due: by an append, not by a commit.
        ::_exit(appended < ContactAppender::kRowsPerCommit ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<ContactRow> kept = test::read_rows(log);
    // Each row takes about a page of 4 KiB: most of the limit is used.
    EXPECT_GT(kept.size(), kLimit / 4096 * 8 / 10);
    ASSERT_LT(kept.size(), rows.size());
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), rows.begin())) << "the kept rows are the first, in order";
}
#endif

// A row with more text than a batch keeps aside is committed on its own,
// after the rows before it; the rows after it start a new batch.
TEST_F(ContactAppenderTest, RowTooLargeToKeepAsideIsCommittedOnItsOwn) {
    test::create_log(log);
    std::vector<ContactRow> rows = varied_rows(3);
    rows[1][Column::Remarks] = std::string(ContactAppender::kUncommittedBytes + 1, 'r');
    {
        ContactAppender table(log);
        table.append(row_of(rows[0]));
        EXPECT_EQ(table.rows_committed(), 0u);
        table.append(row_of(rows[1]));
        EXPECT_EQ(table.rows_committed(), 2u);
        table.append(row_of(rows[2]));
        EXPECT_EQ(table.rows_committed(), 2u);
        table.commit();
        EXPECT_EQ(table.rows_committed(), 3u);
    }
    EXPECT_EQ(test::read_rows(log), rows);
}

TEST_F(ContactAppenderTest, NeverCreatesAMissingFile) {
    EXPECT_THROW(ContactAppender table(log), EDBEngineError);
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(ContactAppenderTest, SoundCheckPassesASoundLogAndChangesNothing) {
    test::create_log(log);
    test::insert_rows(log, {test::make_row({{Column::Callsign, "A"}}), test::make_row({{Column::Callsign, "B"}})});
    const std::string before = test::read_file(log);
    {
        ContactAppender table(log);
        EXPECT_NO_THROW(table.check_sound());
    }
    EXPECT_EQ(test::read_file(log), before);
}

TEST_F(ContactAppenderTest, SoundCheckFindsADamagedIndexThatInsertsWouldMiss) {
    test::create_log_with_damaged_index(log);
    const std::string before = test::read_file(log);
    try {
        ContactAppender table(log);
        table.check_sound();
        ADD_FAILURE() << "the damaged index passed the check";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(std::string(e.what()), log + ": database disk image is malformed");
    }
    EXPECT_EQ(test::read_file(log), before);
}

TEST_F(ContactAppenderTest, EveryDamagedPageIsFoundBeforeAnyWrite) {
    // Each page but the first (whose damage the opening itself reports) in
    // turn overwritten with bytes of chance: the opening or the check refuses
    // the file, and the file stays as it was.
    const std::string sound = dir.file("sound.db");
    test::create_log(sound);
    std::vector<ContactRow> rows;
    for (int i = 0; i < 1500; ++i) {
        ContactRow row;
        row[Column::Date] = "2024/01/" + std::to_string(10 + i % 20);
        row[Column::Callsign] = std::to_string(i).insert(0, 1, 'K');
        row[Column::Remarks].assign(static_cast<std::size_t>(i % 90), 'r');
        rows.push_back(std::move(row));
    }
    test::insert_rows(sound, rows);
    const long pages = std::stol(test::query_value(sound, "PRAGMA page_count"));
    ASSERT_GT(pages, 20);
    for (long page = 2; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        // Removed first: mingw's libstdc++ does not overwrite in copy_file.
        std::filesystem::remove(log);
        std::filesystem::copy_file(sound, log);
        test::overwrite_page_with_garbage(log, page);
        const std::string before = test::read_file(log);
        bool refused = false;
        try {
            ContactAppender table(log);
            table.check_sound();
        } catch (const EDBEngineError& e) {
            refused = true;
            EXPECT_EQ(std::string(e.what()).rfind(log + ": ", 0), 0u) << e.what();
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(test::read_file(log), before);
    }
}

}  // namespace
}  // namespace qso
