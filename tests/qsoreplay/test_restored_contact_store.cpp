// Records read from ADIF text into a real log: the keep/drop decision, the
// column conversions and the failure of a record.
#include "qsoreplay/restored_contact_store.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

class RestoredStoreTest : public ::testing::Test {
protected:
    test::TempDir dir{"store"};
    std::string log = dir.file("Contacts.DB");

    void SetUp() override { test::create_log(log); }

    // Reads `adif` into the log with `callsign` as the operator's; returns the
    // rows of the log.
    std::vector<ContactRow> restore(const std::string& adif, const std::string& callsign = "K1OP") {
        ContactAppender table(log);
        RestoredContactStore store(table, callsign);
        MemoryByteSource source(adif);
        AdifReader reader(source, store);
        reader.read_all();
        table.commit();
        return test::read_rows(log);
    }
};

TEST_F(RestoredStoreTest, MinimalRecordGivesOneRowWithTheOperatorDefault) {
    auto rows = restore("<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>");
    ASSERT_EQ(rows.size(), 1u);
    ContactRow expected = test::make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"},
                                          {Column::Callsign, "K1AB"}, {Column::Operator, "K1OP"}});
    EXPECT_EQ(rows[0], expected);
}

TEST_F(RestoredStoreTest, KeepOrDrop) {
    struct Case {
        const char* name;
        std::string record;
        bool kept;
    };
    for (const Case& c : {Case{"complete", "<call:4>K1AB<time_on:6>143000<eor>", true},
                          Case{"time of five", "<call:4>K1AB<time_on:5>14300<eor>", false},
                          Case{"no time", "<call:4>K1AB<qso_date:8>20240301<eor>", false},
                          Case{"no call", "<time_on:4>1430<name:2>Jo<qso_date:8>20240301<eor>", false},
                          Case{"empty call", "<call:0><time_on:4>1430<eor>", false},
                          Case{"blank call", "<call:1> <time_on:4>1430<eor>", true},
                          Case{"no date", "<call:4>K1AB<time_on:4>1430<eor>", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        test::create_log(log);
        EXPECT_EQ(restore(c.record).size(), c.kept ? 1u : 0u);
    }
}

TEST_F(RestoredStoreTest, ColumnsFilledFromTheirTags) {
    auto rows = restore(
        "<call:4>K1AB<qso_date:8>20240301<time_on:6>123045<rst_sent:2>57<rst_rcvd:2>59<name:5>J\xf6rg "
        "<qth:6>Boston<mode:3>PKT<band:3>20M<dxcc:3>291<freq:6>14.070<state:2>MA<qsl_sent:1>Y"
        "<qsl_rcvd:1>N<gridsquare:4>FN42<cnty:7>Suffolk<comment:6> a<b> <address:8>A\r\r\nB\rC"
        "<net:5>ECARS<operator:5> W1AW<qsl_via:6>bureau<qsl_message:3>tnx<eor>\r\n");
    ASSERT_EQ(rows.size(), 1u);
    const ContactRow& r = rows[0];
    EXPECT_EQ(r[Column::Date], "2024/03/01");
    EXPECT_EQ(r[Column::Time], "12:30:45");
    EXPECT_EQ(r[Column::Callsign], "K1AB");
    EXPECT_EQ(r[Column::My_RST], "57");
    EXPECT_EQ(r[Column::His_RST], "59");
    EXPECT_EQ(r[Column::Name], "J\xf6rg ");
    EXPECT_EQ(r[Column::City], "Boston");
    EXPECT_EQ(r[Column::Mode], "PKT") << "the abbreviation is stored as read";
    EXPECT_EQ(r[Column::Band], "20m");
    EXPECT_EQ(r[Column::DXCC], "291");
    EXPECT_EQ(r[Column::Frequency], "14.070");
    EXPECT_EQ(r[Column::State], "MA");
    EXPECT_EQ(r[Column::QSL_S], "Y");
    EXPECT_EQ(r[Column::QSL_R], "N");
    EXPECT_EQ(r[Column::Grid], "FN42");
    EXPECT_EQ(r[Column::County], "Suffolk");
    EXPECT_EQ(r[Column::Remarks], " a<b> ");
    EXPECT_EQ(r[Column::Address], "A\r\nB\rC");
    EXPECT_EQ(r[Column::NetName], "ECARS");
    EXPECT_EQ(r[Column::Operator], " W1AW") << "a named operator keeps its blanks";
    EXPECT_EQ(r[Column::QSLInfo], "bureau");
    EXPECT_EQ(r[Column::QSLMessage], "tnx");
}

TEST_F(RestoredStoreTest, NoValueCarriesOverToTheNextRecord) {
    auto rows = restore(
        "<call:4>K1AB<time_on:4>1200<gridsquare:4>FN42<cnty:3>Foo<qsl_via:3>bur<qsl_message:3>tnx<eor>"
        "<call:4>W1AW<time_on:4>1300<eor>"
        "<call:4>XX1X<gridsquare:4>JO01<eor>"  // dropped: no time
        "<call:4>N1XX<time_on:4>1400<eor>");
    ASSERT_EQ(rows.size(), 3u);
    for (Column c : {Column::Grid, Column::County, Column::QSLInfo, Column::QSLMessage})
        EXPECT_EQ(rows[1][c], "") << field(c).column_name;
    EXPECT_EQ(rows[2][Column::Grid], "") << "a dropped record's values are cleared too";
}

TEST_F(RestoredStoreTest, OperatorDefaults) {
    auto rows = restore("<call:1>A<time_on:4>1200<operator:3>   <eor><call:1>B<time_on:4>1200<eor>", "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Operator], "");
    EXPECT_EQ(rows[1][Column::Operator], "");
}

TEST_F(RestoredStoreTest, FailingRecordStoresNothingOfItsOwn) {
    test::exec_sql(log, "CREATE UNIQUE INDEX OneCall ON Contacts (Callsign)");
    ContactAppender table(log);
    RestoredContactStore store(table, "K1OP");
    MemoryByteSource source(
        "<call:1>A<time_on:4>1200<eor><call:1>B<time_on:4>1200<eor>"
        "<call:1>A<time_on:4>1300<name:3>dup<eor><call:1>C<time_on:4>1200<eor>");
    AdifReader reader(source, store);
    EXPECT_THROW(reader.read_all(), EDBEngineError);
    table.commit();
    auto rows = test::read_rows(log);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Callsign], "A");
    EXPECT_EQ(rows[1][Column::Callsign], "B");
    EXPECT_EQ(store.rows_added(), 2u);
    EXPECT_EQ(store.records(), 3u);
}

}  // namespace
}  // namespace qso
