// The export read by independent ADIF readers from npm (installed by
// scripts/install-deps.sh with `npm ci` from readers/package-lock.json):
// - adif-parser-ts reads every field, application fields included: every
//   value of a hostile log must come back exactly, lengths counting bytes;
// - tcadif checks every standard field against the standard's data types
//   and enumerations and refuses a file at the first it finds wrong: a log
//   of ASCII text, every mode and submode and every band must pass it, each
//   value it keeps coming back as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adif/enumerations.h"
#include "tests/qsoexport/export_readback.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

const FieldList kHeader{{"ADIF_VER", "3.1.6"},
                        {"PROGRAMID", "QSOTOOLS"},
                        {"PROGRAMVERSION", QSO_EXPECTED_VERSION},
                        {"CREATED_TIMESTAMP", "20231114 221320"}};

// Exports `rows` to ADI and has `reader` read the file back.
void expect_reader_reads_back(const std::string& reader, const std::vector<ContactRow>& rows) {
    ASSERT_TRUE(fs::exists(fs::path(QSO_ADIF_READERS_DIR) / "node_modules" / reader))
        << reader << " is not installed: run scripts/install-deps.sh (npm ci in " QSO_ADIF_READERS_DIR ")";
    TempDir dir("export-npm");
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    insert_rows(log, rows);
    RunOptions o;
    o.args = {dir.path().string(), dir.file("export.adi")};
    o.env["SOURCE_DATE_EPOCH"] = "1700000000";
    const RunResult exported = run(bin("qsoexport"), o);
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    const std::vector<FieldList> records = expected_records(log, false);
    ASSERT_EQ(records.size(), rows.size());
    write_file(dir.file("expected.json"), expected_json(kHeader, records));
    RunOptions n;
    n.args = {QSO_ADIF_READERS_DIR "/read_back.js", reader, dir.file("export.adi"), dir.file("expected.json")};
    const RunResult r = run(QSO_NODE, n);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, reader + ": " + std::to_string(rows.size()) + " records, every value as written\n") << r.err;
}

TEST(NpmReaders, AdifParserTsReadsEveryValueOfAHostileLog) {
    expect_reader_reads_back("adif-parser-ts", hostile_rows(500));
}

std::vector<ContactRow> conformant_rows() {
    std::vector<ContactRow> rows;
    const ContactRow full = make_row(
        {{Column::Date, "2024/03/01"}, {Column::Time, "12:34:56"}, {Column::Callsign, "W1AW/P"},
         {Column::Frequency, "14.074"}, {Column::Mode, "FT8"}, {Column::Band, "20M"}, {Column::DXCC, "291"},
         {Column::His_RST, "-12"}, {Column::My_RST, "+03"}, {Column::Name, "Hiram Percy"},
         {Column::City, "Newington"}, {Column::County, "CT,Hartford"}, {Column::Grid, "fn31pr"},
         {Column::State, "CT"}, {Column::QSL_S, "q"}, {Column::QSL_R, "Y"},
         {Column::Remarks, "first line\r\nsecond <line> & more"}, {Column::Address, "225 Main St\r\r\nNewington CT"},
         {Column::NetName, "Sunday net"}, {Column::Operator, "k1op"}, {Column::QSLInfo, "via bureau"},
         {Column::QSLMessage, "TNX\nfor the QSO"}});
    rows.push_back(full);
    ContactRow one_line = full;
    one_line[Column::Time] = "23:59";
    one_line[Column::Remarks] = "a 'quoted' <remark>";
    one_line[Column::Grid] = "JO62";
    rows.push_back(one_line);
    for (const adif::ModeAndSubmode& m : adif::every_mode_and_submode()) {
        ContactRow r = full;
        r[Column::Mode] = std::string(m.submode.empty() ? m.mode : m.submode);
        rows.push_back(r);
    }
    for (const char* legacy : {"PACKET", "amtor", "Pactor1", "PACTOR2", "clover"}) {
        ContactRow r = full;
        r[Column::Mode] = legacy;
        rows.push_back(r);
    }
    for (std::string_view band : adif::every_band()) {
        ContactRow r = full;
        r[Column::Band] = std::string(band);
        rows.push_back(r);
    }
    for (const char* q : {"Y", "N", "R", "Q", "I"}) {
        ContactRow r = full;
        r[Column::QSL_S] = q;
        rows.push_back(r);
    }
    for (const char* q : {"Y", "N", "R", "I"}) {
        ContactRow r = full;
        r[Column::QSL_R] = q;
        rows.push_back(r);
    }
    return rows;
}

TEST(NpmReaders, TcadifAcceptsAndReadsEveryStandardField) {
    expect_reader_reads_back("tcadif", conformant_rows());
}

// The check itself: a value tcadif cannot take in its field is refused.
TEST(NpmReaders, TcadifRefusesNonAsciiInAnAdiStringField) {
    ASSERT_TRUE(fs::exists(fs::path(QSO_ADIF_READERS_DIR) / "node_modules" / "tcadif"));
    TempDir dir("export-npm-bad");
    write_file(dir.file("bad.adi"), "x\r\n<EOH>\r\n<CALL:4>W1AW<NAME:5>J\xC3\xB6rg<EOR>\r\n");
    write_file(dir.file("expected.json"),
               "{\"header\":[],\"records\":[[[\"CALL\",\"W1AW\"],[\"NAME\",\"J\xC3\xB6rg\"]]]}\n");
    RunOptions n;
    n.args = {QSO_ADIF_READERS_DIR "/read_back.js", "tcadif", dir.file("bad.adi"), dir.file("expected.json")};
    const RunResult r = run(QSO_NODE, n);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_NE(r.err.find("tcadif refused the file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qso::test
