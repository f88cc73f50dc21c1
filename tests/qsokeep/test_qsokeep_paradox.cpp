// qsokeep and qsoreplay on a log kept as a Paradox table: the backup is
// byte for byte the one the same rows give from SQLite, layouts fail alike,
// damaged tables end with a message and the old backup kept, and qsoreplay
// never writes into a Paradox table.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// How the Paradox table holds the rows.
struct Shape {
    // Tests build Shapes positionally, for example Shape{"...", 22, true, 12, 2, false, 1, 80,
    // true}, so the field order here is part of every brace list below.
    const char* name;
    // 22 and 17 are the layouts that back up; 16, 18 and 21 are used as failing layouts.
    int columns = 22;
    bool typed_date_time = false;  // Date and Time as typed fields, not Alpha
    int version = 12;
    int block_kb = 2;
    bool shuffle = false;
    int memo_leader = 1;
    int width = 80;  // of the Alpha fields
    bool typed_numbers = false;  // Frequency a Number, DXCC a Short
};

// The px::log_fields layout is then adjusted: positions 0 and 1 become typed Date and Time, and
// positions 3 and 6 become Frequency as a Number and DXCC as a Short.
px::TableLayout layout_for(const Shape& s) {
    px::TableLayout layout;
    layout.version = s.version;
    layout.block_kb = s.block_kb;
    layout.shuffle_blocks = s.shuffle;
    layout.fields = px::log_fields(s.columns, s.width, s.memo_leader);
    if (s.typed_date_time) {
        layout.fields[0] = {"Date", px::Date};
        layout.fields[1] = {"Time", px::Time};
    }
    if (s.typed_numbers) {
        layout.fields[3] = {"Frequency", px::Number};
        layout.fields[6] = {"DXCC", px::Short};
    }
    return layout;
}

// Only the first s.columns values are copied. Typed fields are encoded from fixed offsets:
// "2024/03/01" gives 2024, 3, 1 and "14:30:00" gives 14, 30, 0. A time without seconds, such as
// "12:00", would make substr(6, 2) throw.
px::Row paradox_row(const Shape& s, const ContactRow& row) {
    px::Row out(row.values.begin(), row.values.begin() + s.columns);
    if (s.typed_date_time) {
        const std::string& d = row[Column::Date];
        const std::string& t = row[Column::Time];
        // An empty date or time becomes 4 zero bytes; an empty frequency becomes 8 and an empty
        // DXCC 2, matching the widths of the typed fields.
        out[0] = d.empty() ? std::string(4, '\0') : px::date(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)), std::stoi(d.substr(8, 2)));
        out[1] = t.empty() ? std::string(4, '\0') : px::time(std::stoi(t.substr(0, 2)), std::stoi(t.substr(3, 2)), std::stoi(t.substr(6, 2)));
    }
    if (s.typed_numbers) {
        const std::string& f = row[Column::Frequency];
        const std::string& d = row[Column::DXCC];
        out[3] = f.empty() ? std::string(8, '\0') : px::number(std::stod(f));
        out[6] = d.empty() ? std::string(2, '\0') : px::integer(std::stoi(d), 2);
    }
    return out;
}

// Builds the run options for one call from the arguments and the text to feed on standard input.
RunOptions with(std::vector<std::string> args, std::string stdin_text = "") {
    RunOptions o;
    o.args = std::move(args);
    o.stdin_text = std::move(stdin_text);
    return o;
}

class QsokeepParadox : public ::testing::Test {
protected:
    // Two separate data directories, so the same rows can be backed up from SQLite and from
    // Paradox side by side.
    TempDir sqlite_dir{"keep-sqlite"};
    TempDir paradox_dir{"keep-paradox"};

    RunResult keep(const TempDir& d) { return run(bin("qsokeep"), with({d.path().string()})); }

    // `text` with the data directory's path written as DIR.
    static std::string with_dir_named(std::string text, const TempDir& d) {
        const std::string path = d.path().string();
        // Each search starts again from the front; every copy of the path is replaced, so messages
        // that name different temporary directories can be compared.
        for (std::size_t at; (at = text.find(path)) != std::string::npos;) text.replace(at, path.size(), "DIR");
        return text;
    }

    // Backs the rows up from an SQLite log and from a Paradox table; both
    // runs must succeed with the same bytes.
    void expect_same_backup(const Shape& s, const std::vector<ContactRow>& rows) {
        SCOPED_TRACE(s.name);
        // The fixture directories are reused on each call, so the old SQLite log is removed before
        // the new one is built.
        fs::remove_all(sqlite_dir.path() / "Contacts.DB");
        create_log_with_columns(sqlite_dir.file("Contacts.DB"), s.columns);
        insert_rows(sqlite_dir.file("Contacts.DB"), rows);
        std::vector<px::Row> px_rows;
        for (const ContactRow& r : rows) px_rows.push_back(paradox_row(s, r));
        px::write_table(paradox_dir.path().string(), layout_for(s), px_rows);
        const RunResult a = keep(sqlite_dir);
        const RunResult b = keep(paradox_dir);
        ASSERT_EQ(a.exit_code, 0) << a.err;
        ASSERT_EQ(b.exit_code, 0) << b.err;
        // Standard error must match as well as the file, once the directory paths are masked.
        EXPECT_EQ(with_dir_named(b.err, paradox_dir), with_dir_named(a.err, sqlite_dir)) << "the same notes for the same rows";
        const std::string expected = read_file(sqlite_dir.file("SysBackup.adi"));
        const std::string got = read_file(paradox_dir.file("SysBackup.adi"));
        // Comparing sizes first gives a short failure message; EXPECT_TRUE on == then prints only
        // the first differing offset, not both files in full.
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "first difference at byte "
                                     << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
    }
};

std::vector<ContactRow> sample_rows() {
    return {
        make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"}, {Column::Callsign, "W1AW"},
                  {Column::Frequency, "14.074"}, {Column::Mode, "PACKET"}, {Column::Band, "20M"}, {Column::DXCC, "291"},
                  {Column::Name, "J\xF6rg M\xFCller \x80 \xA9"}, {Column::City, "K\xF8" "benhavn"},
                  {Column::Address, "12 Main St.\r\nChicago\r\nIL 60601"}, {Column::Remarks, "  a <b:3> c  "},
                  {Column::Operator, "K1OP"}, {Column::QSLMessage, "TNX"}}),
        make_row({{Column::Date, "2023/12/31"}, {Column::Time, "23:59:59"}, {Column::Callsign, "DL1ABC"},
                  {Column::Frequency, "3.5"}, {Column::DXCC, "-1"},
                  {Column::Mode, "amtor"}, {Column::Address, std::string(3000, 'x') + "\r\n" + std::string(5000, 'y')}}),
        make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"}, {Column::Callsign, "W1AW"},
                  {Column::Name, "second of a tie"}, {Column::Address, std::string(700, 'a')}}),
        make_row({{Column::Callsign, "NODATE"}}),
        make_row({}),
        make_row({{Column::Date, "2024/03/01"}, {Column::Time, "09:00:00"}, {Column::Callsign, "a"},
                  {Column::Mode, "Pactor2"}, {Column::Address, "\r\n"}}),
    };
}

TEST_F(QsokeepParadox, SameRowsGiveTheSameBackupAsSQLite) {
    const std::vector<ContactRow> rows = sample_rows();
    // Each Shape varies the column count, typed fields, version, block size, block shuffling, the
    // memo_leader value or the Alpha width; each one must give the SQLite backup exactly.
    for (const Shape& s : {Shape{"22 columns, version 7"}, Shape{"17 columns", 17},
                           Shape{"typed date and time", 22, true},
                           Shape{"typed date, time, frequency and DXCC", 22, true, 12, 2, false, 1, 80, true},
                           Shape{"version 3, 1 KiB blocks", 22, false, 3, 1, false, 1, 40},
                           Shape{"version 4.x, 4 KiB, shuffled", 22, false, 9, 4, true},
                           Shape{"version 5, 32 KiB, long leader", 22, true, 11, 32, false, 200}}) {
        expect_same_backup(s, rows);
    }
}

TEST_F(QsokeepParadox, RandomRowsOfEveryByteGiveTheSameBackupAsSQLite) {
    // Values of any byte but NUL (a Paradox Alpha value ends at the first
    // NUL), with blanks, line breaks and tag-like text; many equal keys.
    std::mt19937 rng(14);
    const std::string pieces[] = {"<eor>", "<call:3>", ":", ">", "\r\n", "\n", " ", "\t", "\xFF", "PACKET", "clover"};
    std::vector<ContactRow> rows;
    for (int i = 0; i < 400; ++i) {
        ContactRow row;
        char date[16], time[16];
        // Years 2020 to 2022 and days 1 to 28 always give valid dates; minutes are only 0 or 30
        // and seconds 0, so many rows share a time.
        std::snprintf(date, sizeof date, "20%02u/%02u/%02u", static_cast<unsigned>(rng() % 3 + 20),
                      static_cast<unsigned>(rng() % 12 + 1), static_cast<unsigned>(rng() % 28 + 1));
        std::snprintf(time, sizeof time, "%02u:%02u:%02u", static_cast<unsigned>(rng() % 24),
                      static_cast<unsigned>(rng() % 2 * 30), 0u);
        // About one date and one time in ten are left empty.
        row[Column::Date] = rng() % 10 ? date : "";
        row[Column::Time] = rng() % 10 ? time : "";
        for (int c = 2; c < kColumnCount; ++c) {
            std::string v;
            const std::size_t parts = rng() % 6;
            for (std::size_t p = 0; p < parts; ++p) {
                if (rng() % 3 == 0) v += pieces[rng() % std::size(pieces)];
                else v += static_cast<char>(1 + rng() % 255);
            }
            // About one address in twenty gets 2500 to 5499 extra bytes.
            if (c == position(Column::Address) && rng() % 20 == 0) v += std::string(2500 + rng() % 3000, 'A');
            row.values[static_cast<std::size_t>(c)] = v;
        }
        // About a quarter of the rows share the callsign SAME, so ties on date, time and callsign
        // occur and stored order decides them.
        if (rng() % 4 == 0) row[Column::Callsign] = "SAME";
        rows.push_back(row);
    }
    expect_same_backup(Shape{"random, 22 columns", 22, false, 12, 4, true}, rows);
    expect_same_backup(Shape{"random, version 3, 1 KiB", 22, false, 3, 1, true, 1, 40}, rows);
    expect_same_backup(Shape{"random, typed date and time", 22, true, 10, 8, true, 30}, rows);
}

// Tables written by pxlib, a Paradox writer independent of ours, with the
// memo file padded to whole 4 KiB blocks as the Borland engine leaves it.
TEST_F(QsokeepParadox, TablesWrittenByPxlibGiveTheSameBackupAsSQLite) {
#ifndef QSO_MAKE_PXLIB_TABLE
    // Without the helper program named by QSO_MAKE_PXLIB_TABLE, this test is skipped.
    GTEST_SKIP() << "pxlib-dev is not installed (scripts/install-deps.sh installs it)";
#else
    std::vector<ContactRow> rows = sample_rows();
    for (int i = 0; i < 300; ++i) {
        // For i = 12 this gives 2022/04/12, 12:05:00, K12, a name starting with byte 0x8C, and 156
        // 'a's before "\r\nend".
        rows.push_back(make_row({{Column::Date, "2022/0" + std::to_string(1 + i % 9) + "/1" + std::to_string(i % 10)},
                                 {Column::Time, "1" + std::to_string(i % 10) + ":0" + std::to_string(i % 7) + ":00"},
                                 {Column::Callsign, "K" + std::to_string(i % 37)},
                                 {Column::Name, std::string(1, static_cast<char>(0x80 + i % 128)) + "name"},
                                 {Column::Address, std::string(static_cast<std::size_t>(i * 13 % 2500), 'a') + "\r\nend"}}));
    }
    create_log(sqlite_dir.file("Contacts.DB"));
    insert_rows(sqlite_dir.file("Contacts.DB"), rows);
    ASSERT_EQ(keep(sqlite_dir).exit_code, 0);
    const std::string expected = read_file(sqlite_dir.file("SysBackup.adi"));

    std::string input;
    // Writes v as four bytes, low byte first.
    const auto put32 = [&](std::size_t v) {
        for (int i = 0; i < 4; ++i) input += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The helper's input: the row count, then for each row every value as its length followed by
    // its bytes.
    put32(rows.size());
    for (const ContactRow& r : rows) {
        for (const std::string& v : r.values) {
            put32(v.size());
            input += v;
        }
    }
    write_file(paradox_dir.file("rows.bin"), input);
    for (const char* variant : {"alpha", "typed"}) {
        SCOPED_TRACE(variant);
        const RunResult made = run(QSO_MAKE_PXLIB_TABLE, with({paradox_dir.file("rows.bin"), paradox_dir.path().string(), variant}));
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // The helper must have padded the memo file to a whole number of 4096-byte blocks.
        ASSERT_EQ(fs::file_size(paradox_dir.file("Contacts.MB")) % 4096, 0u);
        const RunResult r = keep(paradox_dir);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(read_file(paradox_dir.file("SysBackup.adi")) == expected);
        // Both table files are removed so the next variant is written into an empty slot.
        fs::remove(paradox_dir.file("Contacts.DB"));
        fs::remove(paradox_dir.file("Contacts.MB"));
    }
#endif
}

TEST_F(QsokeepParadox, EmptyTableGivesTheSameEmptyBackup) {
    expect_same_backup(Shape{"empty"}, {});
}

TEST_F(QsokeepParadox, InvalidLayoutsFailAsForSQLiteAndKeepTheOldBackup) {
    // Column counts 16, 18 and 21 are not layouts that back up; both back ends must fail with
    // identical standard error.
    for (int columns : {16, 18, 21}) {
        SCOPED_TRACE(columns);
        fs::remove_all(sqlite_dir.path() / "Contacts.DB");
        create_log_with_columns(sqlite_dir.file("Contacts.DB"), columns);
        insert_rows(sqlite_dir.file("Contacts.DB"), {make_row({{Column::Callsign, "X"}})});
        Shape s{"layout", columns};
        px::Row row(static_cast<std::size_t>(columns));
        // Only the value at index 2, the callsign, is set; every other value stays empty.
        row[2] = "X";
        px::write_table(paradox_dir.path().string(), layout_for(s), {row});
        for (const TempDir* d : {&sqlite_dir, &paradox_dir}) write_file(d->file("SysBackup.adi"), "old backup");
        const RunResult a = keep(sqlite_dir);
        const RunResult b = keep(paradox_dir);
        EXPECT_EQ(a.exit_code, 1);
        EXPECT_EQ(b.exit_code, 1);
        EXPECT_EQ(b.err, a.err);
        EXPECT_NE(b.err.find("ClassName: EListError"), std::string::npos) << b.err;
        EXPECT_EQ(read_file(paradox_dir.file("SysBackup.adi")), "old backup");
    }
}

TEST_F(QsokeepParadox, DamagedTablesEndWithAMessageAndKeepTheOldBackup) {
    struct Case {
        const char* name;
        std::function<void(px::Files&)> damage;
        const char* expected;
        int version = 12;
    };
    // Each damage edits the generated bytes in memory before they are written; offsets are counted
    // from px::kHeaderSize in 2048-byte steps, since block_kb defaults to 2. The test checks only
    // that the message contains `expected`.
    const std::vector<Case> cases = {
        {"looping chain", [](px::Files& f) { f.db[px::kHeaderSize + 2 * 2048] = 1; f.db[px::kHeaderSize + 2 * 2048 + 1] = 0; }, "loops back to block 1"},
        {"block outside", [](px::Files& f) { f.db[px::kHeaderSize + 1] = '\x70'; }, "lies outside the file"},
        {"missing memo file", [](px::Files& f) { f.mb.clear(); }, "memo file (.MB) that belongs to this Paradox table is missing"},
        {"memo pointer outside", [](px::Files& f) { f.mb.resize(5000); }, "memo"},
        {"password, version 7", [](px::Files& f) { f.db[0x5C] = 0x12; }, "password-protected"},
        {"password, version 3", [](px::Files& f) { f.db[0x25] = 0x12; }, "password-protected", 3},
        {"unknown version", [](px::Files& f) { f.db[0x39] = 0x20; }, "unknown version"},
        {"cut short", [](px::Files& f) { f.db.resize(px::kHeaderSize + 2048 + 100); }, "the file ends inside it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d{"keep-damaged"};
        Shape s{"damaged", 22, false, c.version};
        std::vector<px::Row> rows;
        for (int i = 0; i < 12; ++i) {
            ContactRow r = make_row({{Column::Date, "2024/01/01"}, {Column::Callsign, std::string("C").append(std::to_string(i))},
                                     {Column::Address, std::string(static_cast<std::size_t>(300 * i), 'm')}});
            rows.push_back(paradox_row(s, r));
        }
        px::Files f = px::make_table(layout_for(s), rows);
        c.damage(f);
        write_file(d.file("Contacts.DB"), f.db);
        // With the memo file cleared, no Contacts.MB is written at all.
        if (!f.mb.empty()) write_file(d.file("Contacts.MB"), f.mb);
        write_file(d.file("SysBackup.adi"), "old backup");
        const RunResult r = keep(d);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        // A signal of 0 means the program exited on its own rather than crashing.
        EXPECT_EQ(r.signal, 0);
        EXPECT_NE(r.err.find(d.file("Contacts.DB")), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(read_file(d.file("SysBackup.adi")), "old backup");
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(d.path())) files.push_back(e.path().filename().string());
        // At most Contacts.DB, Contacts.MB and SysBackup.adi may remain.
        EXPECT_LE(files.size(), 3u) << "a temporary file was left behind";
    }
}

TEST_F(QsokeepParadox, RandomlyDamagedTablesNeverCrashOrHangTheProgram) {
    std::vector<px::Row> rows;
    Shape s{"random damage", 22, true};
    for (int i = 0; i < 30; ++i) {
        rows.push_back(paradox_row(s, make_row({{Column::Date, "2024/01/0" + std::to_string(1 + i % 9)},
                                                {Column::Time, "10:00:00"}, {Column::Callsign, std::string("C").append(std::to_string(i))},
                                                {Column::Address, std::string(static_cast<std::size_t>(i * 150), 'a')}})));
    }
    const px::Files good = px::make_table(layout_for(s), rows);
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        px::Files f = good;
        // Every third round damages the memo file; the other rounds damage the table file.
        std::string& t = round % 3 == 2 ? f.mb : f.db;
        // Every fifth round also cuts the file to a random shorter length before the four random
        // byte writes.
        if (round % 5 == 0) t.resize(rng() % t.size());
        for (int k = 0; k < 4; ++k) t[rng() % t.size()] = static_cast<char>(rng());
        TempDir d{"keep-random"};
        write_file(d.file("Contacts.DB"), f.db);
        write_file(d.file("Contacts.MB"), f.mb);
        write_file(d.file("SysBackup.adi"), "old backup");
        RunOptions o = with({d.path().string()});
        o.timeout_seconds = 30;
        const RunResult r = run(bin("qsokeep"), o);
        ASSERT_FALSE(r.timed_out) << "round " << round;
        ASSERT_EQ(r.signal, 0) << "round " << round;
        // Exit 0 is allowed because a changed byte need not make the table unreadable; anything
        // other than 0 or 1 fails.
        ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << "round " << round << ": " << r.err;
        if (r.exit_code == 1) {
            // On a reported failure, the old backup must be left as it was.
            EXPECT_EQ(read_file(d.file("SysBackup.adi")), "old backup") << r.err;
        }
    }
}

TEST_F(QsokeepParadox, BackupOfAParadoxLogRestoresIntoANewSQLiteLog) {
    // Values qsoreplay stores as read (lower-case band, no abbreviated mode),
    // so backing the restored log up gives the first backup again.
    std::vector<px::Row> rows;
    Shape s{"restore", 22, true};
    for (int i = 0; i < 50; ++i) {
        rows.push_back(paradox_row(s, make_row({{Column::Date, "2024/02/" + std::to_string(10 + i % 19)},
                                                {Column::Time, "0" + std::to_string(i % 10) + ":15:00"},
                                                {Column::Callsign, "K" + std::to_string(i)}, {Column::Band, "40m"},
                                                {Column::Name, "Andr\xE9"}, {Column::Operator, "N0OP"},
                                                {Column::Address, "Line 1\r\nLine 2"}})));
    }
    px::write_table(paradox_dir.path().string(), layout_for(s), rows);
    ASSERT_EQ(keep(paradox_dir).exit_code, 0);
    const std::string first = read_file(paradox_dir.file("SysBackup.adi"));

    create_log(sqlite_dir.file("Contacts.DB"));
    write_file(sqlite_dir.file("SysBackup.adi"), first);
    // qsoreplay restores `first` into an empty SQLite log, with "K1OP\n" fed on standard input.
    const RunResult restored = run(bin("qsoreplay"), with({sqlite_dir.path().string()}, "K1OP\n"));
    ASSERT_EQ(restored.exit_code, 0) << restored.err;
    EXPECT_EQ(count_rows(sqlite_dir.file("Contacts.DB")), 50);
    ASSERT_EQ(keep(sqlite_dir).exit_code, 0);
    // Backing up the restored log must give the first backup byte for byte, closing the round
    // trip.
    EXPECT_EQ(read_file(sqlite_dir.file("SysBackup.adi")), first);
}

TEST_F(QsokeepParadox, QsoreplayRefusesAParadoxLogAndChangesNothing) {
    Shape s{"refuse"};
    px::write_table(paradox_dir.path().string(), layout_for(s),
                    {paradox_row(s, make_row({{Column::Callsign, "K1AB"}, {Column::Address, std::string(100, 'a')}}))});
    // A backup is already present so the test can check that qsoreplay neither reads it into the
    // table nor changes it.
    const std::string backup = "<call:4>W1AW<time_on:6>120000<qso_date:8>20240101<eor>\r\n";
    write_file(paradox_dir.file("SysBackup.adi"), backup);
    const std::string db = read_file(paradox_dir.file("Contacts.DB"));
    const std::string mb = read_file(paradox_dir.file("Contacts.MB"));
    const RunResult r = run(bin("qsoreplay"), with({paradox_dir.path().string()}, "K1OP\n"));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(paradox_dir.file("Contacts.DB") + " is a Paradox table"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Back it up with qsokeep"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("new SQLite log"), std::string::npos) << r.err;
    // The table, memo and backup files must keep their bytes.
    EXPECT_EQ(read_file(paradox_dir.file("Contacts.DB")), db);
    EXPECT_EQ(read_file(paradox_dir.file("Contacts.MB")), mb);
    EXPECT_EQ(read_file(paradox_dir.file("SysBackup.adi")), backup);
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(paradox_dir.path())) files.push_back(e.path().filename().string());
    // Only the three files written above may exist: no new log and no temporary file.
    EXPECT_EQ(files.size(), 3u);
}

}  // namespace
}  // namespace qso::test
