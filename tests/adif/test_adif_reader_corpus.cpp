// Real files written by other loggers and services (tests/data/corpus, see
// its README): each is read whole from disk, and the record ends handed
// over, the records the restore keeps (a callsign and a time of 4 or 6
// characters) and a few values per file are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "adif/field_table.h"

namespace qso {
namespace {

using Record = std::array<std::string, kColumnCount>;

class KeepingSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override { records.push_back(values.slots); }
    std::vector<Record> records;
};

struct Sample {
    std::size_t record;  // counted from 1
    Column column;
    std::string value;
};

struct CorpusFile {
    std::string file;
    std::size_t record_ends;
    std::size_t kept;
    std::vector<Sample> samples;
};

std::size_t count_kept(const std::vector<Record>& records) {
    std::size_t n = 0;
    for (const Record& r : records) {
        const std::string& time = r[position(Column::Time)];
        if (!r[position(Column::Callsign)].empty() && (time.size() == 4 || time.size() == 6)) ++n;
    }
    return n;
}

const std::vector<CorpusFile>& corpus() {
    static const std::vector<CorpusFile> files = {
        // Free-text header ended by a lower-case <eoh>; one record per line.
        {"01-wsjtx-jt65-2015.adi", 74, 74,
         {{1, Column::Callsign, "KL3MM"}, {1, Column::Date, "20150523"}, {1, Column::Time, "0247"},
          {74, Column::Callsign, "N8CGY"}, {74, Column::Mode, "JT9"}}},
        // E-mail addresses in angle brackets inside the header.
        {"02-xlog-2.0.11.adi", 425, 425,
         {{1, Column::Callsign, "W6NEV"}, {1, Column::Date, "20150131"}, {1, Column::Time, "2020"},
          {1, Column::Frequency, "144"}, {425, Column::Callsign, "K0OPA"}}},
        // CR LF line ends: none of them reaches a value.
        {"03-lotw-qsl-download-crlf.adi", 4, 4,
         {{1, Column::Callsign, "AC4JG"}, {1, Column::Date, "20210107"}, {1, Column::Time, "015400"},
          {4, Column::Callsign, "KG5HKC"}, {4, Column::QSL_R, "Y"}}},
        // A header and no record at all.
        {"04-lotw-empty-report.adi", 0, 0, {}},
        // Starts with a blank, so it has a header. Four multi-line values
        // declare two bytes more than the file holds (its line ends were
        // normalised); the well-formed tag they run into still opens, so
        // no QSO_DATE is lost.
        {"06-adif-316-test-qsos.adi", 6191, 6191,
         {{1, Column::Callsign, "VE3AAA"}, {1, Column::Date, "20250627"}, {1, Column::Time, "000000"},
          {4, Column::Address, "123 My Street\nMy Town\nMy Post Code\n"}, {4, Column::Date, "20250627"},
          {6191, Column::Callsign, "3D2ISQ"}}},
        // UTF-8 byte order mark before a "#" comment header. Every ADDRESS
        // was redacted to one byte more than its declared length: the
        // value keeps its declared 34 bytes and the last "x" is dropped.
        {"07-log4om-2.22.adi", 122, 122,
         {{1, Column::Callsign, "KE8LVA"}, {1, Column::Date, "20210130"}, {1, Column::Time, "150739"},
          {1, Column::Name, "Aaron M Frazier"}, {1, Column::Address, "x" + std::string(33, '=')},
          {1, Column::County, "OH,WAYNE"}}},
        // Mixed-case tag names.
        {"08-n3fjp-aclog-7.0.5.adi", 438, 438,
         {{1, Column::Callsign, "N5ILQ"}, {1, Column::Date, "20220602"}, {1, Column::Time, "182054"},
          {1, Column::County, "OK,OKLAHOMA"}}},
        {"09-skcclogger.adi", 15, 15,
         {{1, Column::Callsign, "N2KPJ"}, {1, Column::Time, "200306"},
          {1, Column::Remarks, "SKCC: 16569S - Tom - NY; I was K3Y/9"}}},
        {"10-fle-sota.adi", 25, 25,
         {{1, Column::Callsign, "MW0VCF/P"}, {1, Column::Date, "20180421"}, {1, Column::Time, "1527"},
          {2, Column::Remarks, "Rob, Southport"}}},
        // Fields glued together with nothing between them.
        {"11-minos-vhf-contest.adi", 45, 45,
         {{1, Column::Callsign, "G4FRK"}, {1, Column::Time, "1900"}, {1, Column::Grid, "IO83LV"},
          {1, Column::Operator, "M0KPW"}}},
        // Most "<" and ">" are missing and there is no end-of-record tag
        // anywhere: nothing is handed over, and nothing fails either.
        {"12-cqgma-broken-tags.adi", 0, 0, {}},
        // OPERATOR declares 7 bytes for "M0NOM " and runs into the next
        // tag, which still opens: the value keeps its 6 bytes.
        {"13-loghx-bad-lengths.adi", 1, 1,
         {{1, Column::Callsign, "M6VMS"}, {1, Column::Date, "20201214"}, {1, Column::Time, "162800"},
          {1, Column::Operator, "M0NOM "}, {1, Column::City, "Windermere"}}},
        // First byte "<": no header, its fields and <EOH> are read as
        // fields of the first record (none of them is one we keep).
        {"14-sat-csn-short-header-length.adi", 24, 24,
         {{1, Column::Callsign, "M5JFS"}, {1, Column::Date, "20220401"}, {1, Column::Time, "190303"},
          {2, Column::Name, "PJ %22Phil%22 Webster"}}},
        {"15-pota-no-header.adi", 49, 49,
         {{1, Column::Callsign, "K9DVP"}, {1, Column::Time, "1446"}, {1, Column::Operator, "WW4N"},
          {49, Column::Callsign, "KZ3L"}}},
        // The one record has no TIME_ON, so none is kept.
        {"16-lotw-dxcc-report-no-time.adi", 1, 0,
         {{1, Column::Callsign, "VA1RJR"}, {1, Column::Date, "20230216"}, {1, Column::Time, ""}}},
        // UTF-8 with lengths counted in bytes: read exactly as declared.
        {"17-qrz-logbook-utf8-bytes.adi", 114, 114,
         {{24, Column::Callsign, "OH6GAZ"}, {24, Column::City, "41900 Petäjävesi"},
          {24, Column::Date, "20180505"}, {24, Column::Time, "0744"},
          {57, Column::City, "Noia, A Coruña"}, {58, Column::City, "OÑATI GIPUZKOA"},
          {64, Column::City, "SILJANSN\xEF\xBF\xBDS"}}},
        // Type indicators on the record's fields.
        {"18-qlog-typed.adi", 1, 1,
         {{1, Column::Callsign, "LU7HF"}, {1, Column::Frequency, "24.895"}, {1, Column::Date, "20240509"},
          {1, Column::Time, "213531"}, {1, Column::City, "SAN FRANCISCO - CORDOBA"}}},
        // Two headers: the second one comes after the first <eoh> and is
        // read as unknown fields. Three of the five records have no CALL.
        {"24-pyadif-two-headers-malformed.adi", 5, 2,
         {{1, Column::Callsign, "dl4bdf"}, {1, Column::Time, "1145"}, {2, Column::Callsign, "DL5HJK"},
          {3, Column::Callsign, ""}, {3, Column::Time, "1340"}}},
        // Comments between records and glued to a value ("SSBComment...");
        // no TIME_ON anywhere, so nothing is kept.
        {"25-adifmt-comments-fixture.adi", 2, 0,
         {{1, Column::Callsign, "K1A"}, {1, Column::Mode, "CW"}, {2, Column::Callsign, "N2B"},
          {2, Column::Mode, "SSB"}}},
    };
    return files;
}

class Corpus : public testing::TestWithParam<CorpusFile> {};

TEST_P(Corpus, RecordsAndValues) {
    const CorpusFile& f = GetParam();
    const std::string path = std::string(QSO_TEST_DATA_DIR) + "/corpus/" + f.file;
    auto source = adif::FileByteSource::open(path);
    ASSERT_TRUE(source.has_value()) << path;

    KeepingSink sink;
    adif::AdifReader reader(*source, sink);
    ASSERT_NO_THROW(reader.read_all());

    EXPECT_EQ(sink.records.size(), f.record_ends);
    EXPECT_EQ(reader.stats().records, f.record_ends);
    EXPECT_EQ(count_kept(sink.records), f.kept);
    for (const Sample& s : f.samples) {
        ASSERT_LE(s.record, sink.records.size()) << "record " << s.record;
        EXPECT_EQ(sink.records[s.record - 1][position(s.column)], s.value)
            << "record " << s.record << ", " << adif::field(s.column).tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(corpus()),
                         [](const testing::TestParamInfo<CorpusFile>& info) {
                             std::string name(1, 'f');
                             for (const char c : info.param.file.substr(0, info.param.file.find('.')))
                                 name.push_back(c == '-' ? '_' : c);
                             return name;
                         });

}  // namespace
}  // namespace qso
