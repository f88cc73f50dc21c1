// Hostile logs exported and read back: every byte value in every column,
// tag-like text and line breaks in every column, and rows of random bytes.
// The ADI must frame exactly (every length the bytes that follow) and our
// own reader must give back every value it knows, with its exact length;
// the ADX must be well-formed XML (xmllint and libxml2) holding every value.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "adif/standard_fields.h"
#include "tests/qsoexport/export_readback.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

// Our reader's slots for the fields the export writes: the standard fields,
// NOTES and QSLMSG, and the application fields (which hold the log's text).
const std::map<std::string, Column> kKnownToOurReader = [] {
    // Maps the export's field names to columns. COMMENT and NOTES both map to Remarks, because the
    // ADI writes remarks with line breaks as NOTES, as the LineBreaks case shows.
    std::map<std::string, Column> known{
        {"QSO_DATE", Column::Date},     {"TIME_ON", Column::Time},      {"CALL", Column::Callsign},
        {"FREQ", Column::Frequency},    {"MODE", Column::Mode},         {"BAND", Column::Band},
        {"DXCC", Column::DXCC},         {"RST_RCVD", Column::His_RST},  {"RST_SENT", Column::My_RST},
        {"NAME", Column::Name},         {"QTH", Column::City},          {"CNTY", Column::County},
        {"GRIDSQUARE", Column::Grid},   {"STATE", Column::State},       {"QSL_SENT", Column::QSL_S},
        {"QSL_RCVD", Column::QSL_R},    {"COMMENT", Column::Remarks},   {"ADDRESS", Column::Address},
        {"OPERATOR", Column::Operator}, {"QSL_VIA", Column::QSLInfo},   {"NOTES", Column::Remarks},
        {"QSLMSG", Column::QSLMessage},
    };
    // emplace leaves an existing entry alone, so an application tag can add a name but never
    // replace a standard one.
    for (const adif::StandardField& f : adif::kStandardFields) known.emplace(std::string(f.app_tag), f.column);
    return known;
}();

// Keeps a copy of every record the reader hands over, in order, for comparison with
// expected_records.
struct Collect : adif::RecordSink {
    std::vector<adif::CapturedValues> records;
    void store_record(adif::CapturedValues& values) override { records.push_back(values); }
};

class HostileExport : public ::testing::Test {
protected:
    // Runs once for the whole suite. The log gets the fixed hostile rows and 2000 random ones and
    // is exported in both formats. Epoch "0" produces the CREATED_TIMESTAMP that both header
    // checks expect.
    static void SetUpTestSuite() {
        // Held by pointer because it is a static that must live only between SetUpTestSuite and
        // TearDownTestSuite.
        dir_ = new TempDir("export-hostile");
        const std::vector<ContactRow> rows = hostile_rows(2000);
        rows_ = rows.size();
        const std::string log = dir_->file("Contacts.DB");
        create_log(log);
        insert_rows(log, rows);
        for (const char* name : {"hostile.adi", "hostile.adx"}) {
            RunOptions o;
            o.args = {dir_->path().string(), dir_->file(name)};
            o.env["SOURCE_DATE_EPOCH"] = "0";
            const RunResult r = run(bin("qsoexport"), o);
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
    static std::size_t rows_;
};

TempDir* HostileExport::dir_ = nullptr;
std::size_t HostileExport::rows_ = 0;

TEST_F(HostileExport, AdiFramesExactlyWithEveryValue) {
    std::string error;
    const ReadBack got = frame_adi(read_file(dir_->file("hostile.adi")), error);
    ASSERT_EQ(error, "");
    const std::vector<FieldList> expected = expected_records(dir_->file("Contacts.DB"), false);
    // Shows that expected_records read every row of the log back, before the records are matched
    // one by one.
    ASSERT_EQ(expected.size(), rows_);
    ASSERT_EQ(got.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got.records[i], expected[i]) << "record " << i;
    EXPECT_EQ(got.header, (FieldList{{"ADIF_VER", "3.1.6"}, {"PROGRAMID", "QSOTOOLS"},
                                     {"PROGRAMVERSION", QSO_EXPECTED_VERSION},
                                     {"CREATED_TIMESTAMP", "19700101 000000"}}));
}

// No value holds a byte that ADIF text or XML cannot: control characters
// never reach the file, and a line break only as CR LF.
TEST_F(HostileExport, ValuesHoldNoControlCharacters) {
    std::string error;
    const ReadBack got = frame_adi(read_file(dir_->file("hostile.adi")), error);
    ASSERT_EQ(error, "");
    for (const FieldList& record : got.records) {
        for (const auto& [name, value] : record) {
            for (std::size_t i = 0; i < value.size(); ++i) {
                const auto c = static_cast<unsigned char>(value[i]);
                // A CR is allowed only as the first byte of a CR LF pair, and both bytes are
                // skipped.
                if (c == '\r') {
                    ASSERT_TRUE(i + 1 < value.size() && value[i + 1] == '\n') << name;
                    ++i;
                    continue;
                }
                ASSERT_FALSE(c < 0x20 || c == 0x7F) << name << " holds byte " << int(c);
                // In UTF-8, 0xC2 followed by a byte below 0xA0 encodes a C1 control from U+0080 to
                // U+009F: U+0085 is C2 85.
                ASSERT_FALSE(c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) < 0xA0)
                    << name << " holds a C1 control";
            }
            // Only these fields may hold line breaks at all; any other field with a CR fails.
            const bool lines_allowed = name == "ADDRESS" || name == "NOTES" || name == "QSLMSG" ||
                                       name.starts_with("APP_QSOTOOLS_");
            if (!lines_allowed) ASSERT_EQ(value.find('\r'), std::string::npos) << name;
            ASSERT_NE(name, "COMMENT\r");
        }
    }
}

TEST_F(HostileExport, OurReaderGivesBackEveryValueItKnows) {
    const std::string bytes = read_file(dir_->file("hostile.adi"));
    adif::MemoryByteSource source(bytes);
    Collect sink;
    adif::AdifReader reader(source, sink);
    reader.read_all();
    const std::vector<FieldList> expected = expected_records(dir_->file("Contacts.DB"), false);
    ASSERT_EQ(sink.records.size(), expected.size());
    // A length running past the end of the file would count as an unfinished field, so 0 backs the
    // exact framing.
    EXPECT_EQ(reader.stats().unfinished_fields, 0u);
    std::size_t compared = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        adif::CapturedValues want;
        for (const auto& [name, value] : expected[i]) {
            // SUBMODE has no column slot; the reader keeps it apart, so it is compared on its own.
            if (name == "SUBMODE") want.submode = value;
            const auto known = kKnownToOurReader.find(name);
            if (known == kKnownToOurReader.end()) continue;
            // An application field sets its column's from_app bit, except APP_QSOTOOLS_NET. The
            // sink's NetName bit is masked off below, so that bit plays no part.
            if (name.starts_with(adif::kAppPrefix) && name != "APP_QSOTOOLS_NET") {
                want.from_app |= std::uint32_t{1} << position(known->second);
            }
            want[known->second] = value;
            // The reader must report each value's declared length as its exact byte count.
            want.declared_length[static_cast<std::size_t>(position(known->second))] =
                static_cast<std::int64_t>(value.size());
            ++compared;
        }
        // Every known column is compared, so a slot the export left empty must also be empty in
        // the reader's record.
        for (const auto& [name, column] : kKnownToOurReader) {
            const auto p = static_cast<std::size_t>(position(column));
            ASSERT_EQ(sink.records[i].slots[p], want.slots[p]) << "record " << i << " " << name;
            ASSERT_EQ(sink.records[i].declared_length[p], want.declared_length[p]) << "record " << i << " " << name;
        }
        ASSERT_EQ(sink.records[i].submode, want.submode) << "record " << i;
        ASSERT_EQ(sink.records[i].from_app & ~(std::uint32_t{1} << position(Column::NetName)), want.from_app)
            << "record " << i;
    }
    // More comparisons than records show that the check did not pass by comparing nearly nothing.
    EXPECT_GT(compared, expected.size());  // most records hold several known fields
}

TEST_F(HostileExport, AdxIsValidXmlForXmllint) {
    RunOptions o;
    // --noout only parses, and the empty standard error below rules out warnings as well as
    // errors.
    o.args = {"--noout", dir_->file("hostile.adx")};
    const RunResult r = run("xmllint", o);
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err, "");
}

TEST_F(HostileExport, AdxReadBackHoldsEveryValue) {
    std::string error;
    const ReadBack got = read_adx(read_file(dir_->file("hostile.adx")), error);
    ASSERT_EQ(error, "");
    const std::vector<FieldList> expected = expected_records(dir_->file("Contacts.DB"), true);
    ASSERT_EQ(got.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got.records[i], expected[i]) << "record " << i;
    EXPECT_EQ(got.header, (FieldList{{"ADIF_VER", "3.1.6"}, {"PROGRAMID", "QSOTOOLS"},
                                     {"PROGRAMVERSION", QSO_EXPECTED_VERSION},
                                     {"CREATED_TIMESTAMP", "19700101 000000"}}));
}

// The framing and the XML reading themselves: each finds what is wrong.
TEST(ReadBackCheckers, RefuseDamagedExports) {
    // The smallest export the framing accepts: a text line, one header field, "<EOH>" and one
    // record.
    const std::string good = "text\r\n<ADIF_VER:5>3.1.6\r\n<EOH>\r\n<CALL:4>W1AW<EOR>\r\n";
    std::string error;
    EXPECT_EQ(frame_adi(good, error).records.size(), 1u);
    EXPECT_EQ(error, "");
    // The ADI inputs are, in order: a length too long, a length too short, LF without CR after
    // EOR, a length with a leading zero, a record with no EOR, and no text line before the first
    // tag.
    for (const std::string bad : {"text\r\n<ADIF_VER:5>3.1.6\r\n<EOH>\r\n<CALL:5>W1AW<EOR>\r\n",
                                  "text\r\n<ADIF_VER:5>3.1.6\r\n<EOH>\r\n<CALL:3>W1AW<EOR>\r\n",
                                  "text\r\n<ADIF_VER:5>3.1.6\r\n<EOH>\r\n<CALL:4>W1AW<EOR>\n",
                                  "text\r\n<ADIF_VER:5>3.1.6\r\n<EOH>\r\n<CALL:04>W1AW<EOR>\r\n",
                                  "text\r\n<ADIF_VER:5>3.1.6\r\n<EOH>\r\n<CALL:4>W1AW",
                                  "<ADIF_VER:5>3.1.6\r\n<EOH>\r\n"}) {
        error.clear();
        frame_adi(bad, error);
        EXPECT_NE(error, "") << testing::PrintToString(bad);
    }
    // The ADX inputs are, in order: a control character, a bare "&", a byte that is not valid
    // UTF-8, and a document with no HEADER.
    for (const std::string bad : {"<ADX><HEADER></HEADER><RECORDS><RECORD><CALL>a\x01</CALL></RECORD></RECORDS></ADX>",
                                  "<ADX><HEADER></HEADER><RECORDS><RECORD><CALL>a & b</CALL></RECORD></RECORDS></ADX>",
                                  "<ADX><HEADER></HEADER><RECORDS><RECORD><CALL>\xE9</CALL></RECORD></RECORDS></ADX>",
                                  "<ADX><RECORDS></RECORDS></ADX>"}) {
        error.clear();
        read_adx(bad, error);
        EXPECT_NE(error, "") << testing::PrintToString(bad);
    }
}

}  // namespace
}  // namespace qso::test
