// The import's rules, each by a table: how a file's kind is told, when two
// contacts are the same, how a record becomes a row (the _INTL forms, text
// that is not UTF-8, the operator, the reasons a record is left out), the
// command line, and the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/field_table.h"
#include "qsoimport/duplicate_rule.h"
#include "qsoimport/field_tally.h"
#include "qsoimport/import_command.h"
#include "qsoimport/import_reading.h"
#include "qsoimport/import_record.h"
#include "qsoimport/import_report.h"
#include "qsoimport/run_index.h"

namespace qso::importer {
namespace {

// Leading byte order marks and whitespace are passed over. An XML declaration or an ADX element
// then means ADX, in either case. Anything else, including an empty text, text before the markup,
// or a name that only begins with ADX, means ADI.
TEST(ImportFormat, ToldByContent) {
    struct Case {
        std::string text;
        FileFormat format;
    } cases[] = {
        {"<?xml version=\"1.0\"?><ADX>", FileFormat::Adx},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", FileFormat::Adx},
        {"\r\n \t<ADX><HEADER>", FileFormat::Adx},
        {"<adx>", FileFormat::Adx},
        {"\xEF\xBB\xBF  \n<?xml", FileFormat::Adx},
        {"<call:4>W1AW<eor>", FileFormat::Adi},
        {"Exported by a logger <adif_ver:5>3.1.6<eoh>", FileFormat::Adi},
        {"", FileFormat::Adi},
        {"<?XML ", FileFormat::Adx},         // not well-formed: the XML reader says so
        {"<ADXfoo>", FileFormat::Adi},       // no ADX element
        {"x<?xml", FileFormat::Adi},
        {"<ADIF_VER:5>3.1.6<EOH>", FileFormat::Adi},
    };
    for (const Case& c : cases) EXPECT_EQ(detect_format(c.text), c.format) << c.text;
}

TEST(ImportDuplicates, TimesOfDay) {
    struct Case {
        const char* text;
        int seconds;  // -1: not a time of the log's form
    } cases[] = {
        {"00:00:00", 0}, {"12:00:30", 43230}, {"23:59:59", 86399}, {"24:00:00", -1}, {"12:60:00", -1},
        {"12:00:60", -1}, {"1200", -1},       {"12:00", -1},       {"12:0a:00", -1}, {" 12:00:00", -1},
    };
    // Only HH:MM:SS is taken, with two digits in each part, hours 00–23 and minutes and seconds
    // 00–59. For example, 12:00:30 gives 12·3600 + 30 = 43230. For every time accepted,
    // time_of_day must give the same text back.
    for (const Case& c : cases) {
        const std::optional<int> s = seconds_of_day(c.text);
        EXPECT_EQ(s ? *s : -1, c.seconds) << c.text;
        if (s) EXPECT_EQ(time_of_day(*s), c.text);
    }
}

TEST(ImportDuplicates, ModeFamilies) {
    struct Case {
        const char* mode;
        const char* family;
    } cases[] = {
        {"SSB", "SSB"},     {"USB", "SSB"},   {"lsb", "SSB"},        {"CW", "CW"},
        {"PSK31", "PSK"},   {"FT4", "MFSK"},  {"PACKET", "PKT"},     {"C4FM", "DIGITALVOICE"},
        {"Morse", "MORSE"}, {" ft8 ", "FT8"}, {"", ""},
    };
    // One memo serves all the cases. Each mode is asked twice, so the second answer comes from
    // what was remembered and must match the direct lookup.
    ModeFamilies remembered;
    for (const Case& c : cases) {
        EXPECT_EQ(mode_family(c.mode), c.family) << c.mode;
        EXPECT_EQ(remembered.of(c.mode), c.family) << c.mode;
        EXPECT_EQ(remembered.of(c.mode), c.family) << c.mode << " (asked again)";
    }
}

// A contact is found when the two seconds values differ by no more than the window, in either
// direction and counting the edge itself. For example, with a window of 60, 43200 against 43260 is
// a difference of 60 and is found, while 43261 is a difference of 61 and is not. A window of 0
// matches only the same second.
TEST(ImportDuplicates, RunIndexWindow) {
    struct Case {
        int window;
        int added, asked;
        bool found;
    } cases[] = {
        {60, 43200, 43200, true},  {60, 43200, 43260, true},  {60, 43200, 43261, false},
        {60, 43200, 43140, true},  {60, 43200, 43139, false}, {0, 43200, 43200, true},
        {0, 43200, 43201, false},  {300, 43200, 43500, true}, {300, 43200, 43501, false},
    };
    for (const Case& c : cases) {
        RunIndex index(c.window);
        std::string key;
        // The key is added with a lower-case call and an upper-case band, then asked with the
        // opposite cases, so make_key must fold case for them to meet. key is reused, and each
        // make_key call refills it.
        RunIndex::make_key("2024/05/01", "k1abc", "20M", "SSB", "", c.added, key);
        index.add(key, c.added);
        RunIndex::make_key("2024/05/01", "K1ABC", "20m", "SSB", "", c.asked, key);
        EXPECT_EQ(index.contains(key, c.asked), c.found) << c.window << " " << c.added << " " << c.asked;
    }
}

TEST(ImportDuplicates, RunIndexKeysApart) {
    RunIndex index(60);
    std::string key;
    // Many contacts, so that the table grows several times over.
    for (int i = 0; i < 5000; ++i) {
        // 5000 different calls at the same time and with the same other parts. size() must count
        // each one, with no key lost as the table grows.
        RunIndex::make_key("2024/05/01", "K" + std::to_string(i), "20m", "SSB", "", 43200, key);
        index.add(key, 43200);
    }
    EXPECT_EQ(index.size(), 5000u);
    struct Case {
        const char *date, *call, *band, *family, *time;
        int seconds;
        bool found;
    } cases[] = {
        {"2024/05/01", "K4999", "20m", "SSB", "", 43200, true},
        {"2024/05/01", "k17", "20M", "SSB", "", 43230, true},
        {"2024/05/02", "K17", "20m", "SSB", "", 43200, false},
        {"2024/05/01", "K17", "40m", "SSB", "", 43200, false},
        {"2024/05/01", "K17", "20m", "CW", "", 43200, false},
        {"2024/05/01", "K5000", "20m", "SSB", "", 43200, false},
        {"2024/05/01", "K17", "20m", "SSB", "noon", -1, false},
    };
    // K17 matches only when date, band and family all agree. Asked as "k17" at 43230, it is 30
    // seconds from 43200 and within the window. K5000 was never added. A K17 key with the text
    // "noon" finds nothing, because no such key was added.
    for (const Case& c : cases) {
        RunIndex::make_key(c.date, c.call, c.band, c.family, c.time, c.seconds, key);
        EXPECT_EQ(index.contains(key, c.seconds), c.found) << c.call << " " << c.date << " " << c.band;
    }
    // A time not of the log's form matches itself only.
    RunIndex::make_key("2024/05/01", "K1", "20m", "SSB", "noon", -1, key);
    // With seconds of -1, the time text itself is part of the key, so "noon" and "noon!" are kept
    // apart.
    index.add(key, -1);
    EXPECT_TRUE(index.contains(key, -1));
    RunIndex::make_key("2024/05/01", "K1", "20m", "SSB", "noon!", -1, key);
    EXPECT_FALSE(index.contains(key, -1));
}

// A record as the reader would leave it: slots by column, marks of the
// application fields, the submode, and the fields it has no slot for.
struct RecordCase {
    const char* name;
    std::vector<std::pair<Column, std::string>> values;
    std::vector<std::pair<std::string, std::string>> others;  // other_field(name, value)
    std::string submode;
    // There is one bit per column, at that column's position. A set bit marks the column's text as
    // coming from an export's application field, which is kept in the log's own form.
    std::uint32_t from_app = 0;
    Refusal refusal;
    std::vector<std::pair<Column, std::string>> row;  // columns checked when added
    // The offending text for bad dates and times; it stays empty for missing values and for
    // records that are accepted.
    std::string detail = "";
};

std::vector<RecordCase> record_cases() {
    // The base values are in the file's forms: dates as YYYYMMDD and times as HHMM. An accepted
    // record turns them into 2024/05/01 and 12:00:00.
    const auto date = std::pair{Column::Date, std::string("20240501")};
    const auto time = std::pair{Column::Time, std::string("1200")};
    const auto call = std::pair{Column::Callsign, std::string("W1AW")};
    const std::uint32_t app_date = 1U << position(Column::Date), app_time = 1U << position(Column::Time);
    // A record is refused for a missing callsign, date or time, or for a date or time not in the
    // file's form. For the bad forms, the text is kept as the detail. Marked application values
    // keep their own text, but a marked time the log cannot keep is still refused. A non-blank
    // _INTL value replaces the plain one. Text that is not UTF-8 is converted from Windows-1252.
    // The operator falls back from OPERATOR to STATION_CALLSIGN and then to the given callsign.
    return {
        {"plain", {date, time, call}, {}, "", 0, Refusal::None,
         {{Column::Date, "2024/05/01"}, {Column::Time, "12:00:00"}, {Column::Operator, "K1OP"}}},
        {"no_callsign", {date, time}, {}, "", 0, Refusal::NoCallsign, {}},
        {"no_date", {time, call}, {}, "", 0, Refusal::NoDate, {}},
        {"blank_date", {{Column::Date, "  "}, time, call}, {}, "", 0, Refusal::NoDate, {}},
        {"date_with_dashes", {{Column::Date, "2024-05-01"}, time, call}, {}, "", 0, Refusal::BadDate, {}, "2024-05-01"},
        {"date_short", {{Column::Date, "2024051"}, time, call}, {}, "", 0, Refusal::BadDate, {}, "2024051"},
        {"no_time", {date, call}, {}, "", 0, Refusal::NoTime, {}},
        {"time_with_colon", {date, {Column::Time, "12:00"}, call}, {}, "", 0, Refusal::BadTime, {}, "12:00"},
        {"time_five", {date, {Column::Time, "12000"}, call}, {}, "", 0, Refusal::BadTime, {}, "12000"},
        {"time_letters", {date, {Column::Time, "12ab"}, call}, {}, "", 0, Refusal::BadTime, {}, "12ab"},
        // The log's own text from an export's application fields.
        {"app_date_and_time", {{Column::Date, "1st May"}, {Column::Time, "12:30"}, call}, {}, "", app_date | app_time,
         Refusal::None, {{Column::Date, "1st May"}, {Column::Time, "12:30"}}},
        {"app_time_unkept", {date, {Column::Time, "1:2:3"}, call}, {}, "", app_time, Refusal::BadTime, {}, "1:2:3"},
        // The _INTL forms stand for the plain ones; an empty one does not.
        {"intl",
         {date, time, call, {Column::Name, "Jose"}, {Column::City, "Koln"}, {Column::Remarks, "x"},
          {Column::Address, "a"}, {Column::QSLMessage, "m"}},
         {{"name_intl", "Jos\xc3\xa9"}, {"QTH_INTL", "K\xc3\xb6ln"}, {"COMMENT_INTL", "\xc3\xa9t\xc3\xa9"},
          {"ADDRESS_INTL", "Stra\xc3\x9f" "e 1\r\nK\xc3\xb6ln"}, {"QSLMSG_INTL", "Gr\xc3\xbc\xc3\x9f" "e"}},
         "", 0, Refusal::None,
         {{Column::Name, "Jos\xc3\xa9"}, {Column::City, "K\xc3\xb6ln"}, {Column::Remarks, "\xc3\xa9t\xc3\xa9"},
          {Column::Address, "Stra\xc3\x9f" "e 1\r\nK\xc3\xb6ln"}, {Column::QSLMessage, "Gr\xc3\xbc\xc3\x9f" "e"}}},
        {"notes_intl", {date, time, call, {Column::Remarks, "a"}}, {{"NOTES_INTL", "\xc3\xa9\r\n2"}}, "", 0,
         Refusal::None, {{Column::Remarks, "\xc3\xa9\r\n2"}}},
        {"intl_blank", {date, time, call, {Column::Name, "Jose"}}, {{"NAME_INTL", " "}}, "", 0, Refusal::None,
         {{Column::Name, "Jose"}}},
        // Text that is not UTF-8 is read as Windows-1252, in every column.
        {"windows1252",
         {date, time, {Column::Callsign, "M\xdcLLER"}, {Column::Name, "M\xfcller \x80"}, {Column::Address, "K\xf6ln"}},
         {}, "", 0, Refusal::None,
         {{Column::Callsign, "M\xc3\x9cLLER"}, {Column::Name, "M\xc3\xbcller \xe2\x82\xac"},
          {Column::Address, "K\xc3\xb6ln"}}},
        {"utf8_kept", {date, time, call, {Column::Name, "Jos\xc3\xa9"}}, {}, "", 0, Refusal::None,
         {{Column::Name, "Jos\xc3\xa9"}}},
        // The operator: OPERATOR, else STATION_CALLSIGN, else --operator.
        {"operator", {date, time, call, {Column::Operator, "K9XX"}}, {{"STATION_CALLSIGN", "N0ST"}}, "", 0,
         Refusal::None, {{Column::Operator, "K9XX"}}},
        {"station_callsign", {date, time, call, {Column::Operator, "  "}}, {{"station_callsign", "N0ST"}}, "", 0,
         Refusal::None, {{Column::Operator, "N0ST"}}},
        {"station_callsign_blank", {date, time, call}, {{"STATION_CALLSIGN", " "}}, "", 0, Refusal::None,
         {{Column::Operator, "K1OP"}}},
        // The restore's conversions: submode, band, date, time with seconds.
        {"submode", {date, {Column::Time, "123045"}, call, {Column::Mode, "SSB"}, {Column::Band, "20M"}}, {}, "USB", 0,
         Refusal::None, {{Column::Mode, "USB"}, {Column::Band, "20m"}, {Column::Time, "12:30:45"}}},
    };
}

TEST(ImportRecord, BecomesRowOrIsRefused) {
    for (const RecordCase& c : record_cases()) {
        SCOPED_TRACE(c.name);
        // Only the columns a case names are set; every other slot keeps its default.
        ImportRecord r;
        for (const auto& [column, value] : c.values) r.values[column] = value;
        r.values.submode = c.submode;
        r.values.from_app = c.from_app;
        ExtraValues extra;
        // Every name in a case's others must be taken by the import, whatever its case, as
        // "name_intl" and "station_callsign" show.
        for (const auto& [name, value] : c.others) EXPECT_TRUE(take_extra_field(name, value, extra)) << name;
        std::string scratch;
        adif::RestoredRow row;
        // "K1OP" is the fallback operator, which is why "plain" expects it in the Operator column.
        // scratch is working space for the call.
        prepare_record(r, extra, "K1OP", row, scratch);
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.detail, c.detail);
        // For a refused record only the reason and detail are checked. For an accepted one, only
        // the columns the case lists are checked.
        if (c.refusal != Refusal::None) continue;
        for (const auto& [column, value] : c.row) EXPECT_EQ(r.values[column], value) << adif::field(column).column_name;
    }
}

TEST(ImportRecord, OtherFieldsAreNotTakenAsColumns) {
    ExtraValues extra;
    // A name is refused when it is another application's field, a longer or prefixed _INTL name, a
    // plain column name, or empty.
    for (const char* name : {"SIG_INFO", "APP_LOG4OM_X", "NAME_INTLX", "MY_NAME_INTL", "STATION", "NAME", ""}) {
        EXPECT_FALSE(take_extra_field(name, "v", extra)) << name;
    }
}

// Options may come before, between or after the positional arguments until "--", after which
// everything is positional. The positional arguments are the first text and then at least one
// file. The window must be a whole number from 0 to 1440 and defaults to 1. The operator is
// upper-cased. An unknown option, a missing option value or an empty positional fails.
TEST(ImportCommand, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool dry_run = false, keep = false;
        int window = 1;
        std::string op = "";
        std::vector<std::string> files = {};
    } cases[] = {
        {{"d", "a.adi"}, true, false, false, 1, "", {"a.adi"}},
        {{"--dry-run", "d", "a.adi", "b.adx"}, true, true, false, 1, "", {"a.adi", "b.adx"}},
        {{"--window", "5", "--keep-duplicates", "d", "a.adi"}, true, false, true, 5, "", {"a.adi"}},
        {{"--window", "0", "d", "a"}, true, false, false, 0, "", {"a"}},
        {{"--window", "1440", "d", "a"}, true, false, false, 1440, "", {"a"}},
        {{"--operator", "k1op", "d", "a"}, true, false, false, 1, "K1OP", {"a"}},
        {{"d", "a", "--dry-run"}, true, true, false, 1, "", {"a"}},
        {{"--", "d", "--dry-run"}, true, false, false, 1, "", {"--dry-run"}},
        {{}, false},
        {{"d"}, false},
        {{"--dry-run", "d"}, false},
        {{"--window", "d", "a"}, false},
        {{"--window", "-1", "d", "a"}, false},
        {{"--window", "1441", "d", "a"}, false},
        {{"--window", "1.5", "d", "a"}, false},
        {{"d", "a", "--window"}, false},
        {{"d", "a", "--operator"}, false},
        {{"--verbose", "d", "a"}, false},
        {{"", "a"}, false},
        {{"d", ""}, false},
    };
    for (const Case& c : cases) {
        // The program name goes first, as in a real argument list, and is not counted as a
        // positional argument.
        std::vector<std::string> args = {"qsoimport"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string error;
        const std::optional<ImportOptions> o = parse_command_line(args, error);
        std::string line;
        // Each argument is bracketed so that empty ones show up in failure messages.
        for (const auto& a : c.args) line += "[" + a + "]";
        ASSERT_EQ(o.has_value(), c.ok) << line << " " << error;
        if (!o) {
            // A failed parse must always explain itself.
            EXPECT_FALSE(error.empty()) << line;
            continue;
        }
        EXPECT_EQ(o->dry_run, c.dry_run) << line;
        EXPECT_EQ(o->keep_duplicates, c.keep) << line;
        EXPECT_EQ(o->window_minutes, c.window) << line;
        EXPECT_EQ(o->operator_callsign, c.op) << line;
        EXPECT_EQ(o->files, c.files) << line;
    }
}

TEST(ImportReport, FieldsCountedOncePerRecordWithFirstExample) {
    // count takes a field name, a value and a record number. Names are folded to upper case, and a
    // name counts once per record. SIG_INFO is seen in records 1, 2 and 3 and counts 3. Its
    // example is K-0817 because the first value was empty and K-0001 came in record 2 again.
    FieldTally t;
    t.count("sig_info", "", 1);
    t.count("SIG_INFO", "K-0817", 2);
    t.count("SIG_INFO", "K-0001", 2);  // the same record again
    t.count("SIG_INFO", "K-0002", 3);
    t.count("APP_LOG4OM_QSO_ID", "12\r\n3", 1);
    t.count("APP_N1MM_EXCHANGE1", "5NN", 1);
    t.count("APP_N1MM_RUN1RUN2", "1", 2);
    t.count("MY_SIG", std::string(100, 'x') + "\xc3\xa9", 1);
    ImportSummary s;
    s.files = {"a.adi"};
    s.records_per_file = {3};
    s.read = 3;
    s.added = 3;
    s.fields = t;
    const std::string report = import_report(s);
    // 5 is the number of distinct names. Plain fields are listed by name first, then application
    // fields grouped by the program named after APP_. An example is cut to 64 bytes, and the line
    // break in "12\r\n3" is shown as two blanks.
    EXPECT_EQ(report,
              "Records read: 3 (a.adi: 3)\n"
              "Added: 3\n"
              "Duplicates skipped: 0 (0 already in the log, 0 within the files)\n"
              "Not added: 0\n"
              "Fields without a column in the log: 5\n"
              "  MY_SIG 1 (e.g. " + std::string(64, 'x') + ")\n"
              "  SIG_INFO 3 (e.g. K-0817)\n"
              "  Application fields of LOG4OM:\n"
              "    APP_LOG4OM_QSO_ID 1 (e.g. 12  3)\n"
              "  Application fields of N1MM:\n"
              "    APP_N1MM_EXCHANGE1 1 (e.g. 5NN)\n"
              "    APP_N1MM_RUN1RUN2 1 (e.g. 1)\n");
}

TEST(ImportReport, RecordsNotAddedAndTheirReasons) {
    ImportSummary s;
    s.files = {"a.adi", "b.adx"};
    s.records_per_file = {2, 1500};
    s.read = 1502;
    s.added = 0;
    s.duplicates_of_log = 1;
    s.not_added = 1501;
    s.dry_run = true;
    // Each entry holds the file's index, the record number, the reason and the detail. The \x01 in
    // the first detail is shown as a blank.
    s.refused.push_back({0, 2, Refusal::BadTime, "12:3\x01"});
    s.refused.push_back({1, 7, Refusal::CutOff, "4"});
    s.refused.push_back({1, 8, Refusal::BadDate, "2024-05-01"});
    const std::string report = import_report(s);
    EXPECT_NE(report.find("Records read: 1502 (a.adi: 2, b.adx: 1500)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Duplicates skipped: 1 (1 already in the log, 0 within the files)\n"), std::string::npos);
    // Only three reasons are listed. The remaining 1501 − 3 = 1498 are summed up on one line.
    EXPECT_NE(report.find("Not added: 1501\n"
                          "  a.adi, record 2: no usable time (TIME_ON \"12:3 \")\n"
                          "  b.adx, record 7: the file ends inside this record (4 fields, no end-of-record tag)\n"
                          "  b.adx, record 8: no usable date (QSO_DATE \"2024-05-01\")\n"
                          "  ... and 1498 more\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Dry run: the log was not changed.\n"), std::string::npos);
    // With --keep-duplicates, the same count is reported under a different heading.
    s.keep_duplicates = true;
    EXPECT_NE(import_report(s).find("Duplicates added (--keep-duplicates): 1 (1 already in the log"), std::string::npos);
}

TEST(ImportReport, ExamplesAreOneLineOfUtf8) {
    struct Case {
        std::string value, shown;
    } cases[] = {
        {"plain", "plain"},
        {"a\r\nb\tc\x01" "d\x7f", "a  b c d "},
        {"M\xfcller", "M\xc3\xbcller"},
        {"Jos\xc3\xa9", "Jos\xc3\xa9"},
        {"<eor><call:4>W1AW", "<eor><call:4>W1AW"},
    };
    // Each CR, LF, tab, DEL and other control byte becomes one blank. Text that is not UTF-8 is
    // converted from Windows-1252. Valid UTF-8 and markup-like text are shown as they stand.
    for (const Case& c : cases) EXPECT_EQ(example_text(c.value), c.shown) << c.value;
}

}  // namespace
}  // namespace qso::importer
