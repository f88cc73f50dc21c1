// Which backed-up contacts a restore will leave out: judged from the record
// as written, and checked against what the real reader and store do with it.
#include "qsokeep/restore_skips.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "adif/adif_record_writer.h"
#include "common/contact_row.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "qsoreplay/restored_contact_store.h"
#include "log/contact_appender.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

class RowOf final : public RowView {
public:
    explicit RowOf(const ContactRow& row) : row_(row) {}
    int column_count() const override { return kColumnCount; }
    std::string_view text(int p) const override { return row_.values[static_cast<std::size_t>(p)]; }

private:
    const ContactRow& row_;
};

std::string record_of(const ContactRow& row) {
    std::string record;
    adif::build_adif_record(RowOf(row), record);
    return record;
}

// What the check makes of `records` (record texts as the writer builds
// them), read back from the bytes they become in the file.
RestoreSkips skips_of(const std::vector<std::string>& records) {
    std::string file;
    for (const std::string& r : records) adif::append_with_crlf(file, r);
    RestoreSkips skips;
    adif::MemoryByteSource source(file);
    adif::AdifReader(source, skips).read_all();
    return skips;
}

ContactRow contact(std::string callsign, std::string time) {
    return test::make_row({{Column::Date, "2024/01/01"}, {Column::Time, std::move(time)},
                           {Column::Callsign, std::move(callsign)}});
}

TEST(RestoreSkips, EachReasonCounted) {
    struct Case {
        const char* name;
        std::string callsign, time;
        bool no_callsign, bad_time;
    };
    const std::vector<Case> cases{
        {"six digits", "K1AB", "12:34:56", false, false},
        {"four digits", "K1AB", "12:34", false, false},
        {"four characters, not digits", "K1AB", "ab:cd", false, false},
        {"blanks around the time", "K1AB", " 12:34 ", false, false},
        {"a control byte the reading drops", "K1AB", std::string("12\x01:34", 6), false, false},
        {"empty callsign", "", "12:34:56", true, false},
        {"blank callsign", "   ", "12:34:56", true, false},
        {"callsign of dropped bytes", "\x7f", "12:34:56", true, false},
        {"callsign with a line break and a '>'", "K\n>", "12:34:56", false, false},
        {"callsign of tag text", "<eor>", "12:34:56", false, false},
        {"no time", "K1AB", "", false, true},
        {"three characters", "K1AB", "12:3", false, true},
        {"seven characters", "K1AB", "1234567", false, true},
        {"a line break makes the time longer", "K1AB", std::string("12\x01\n3", 5), false, true},
        {"neither", "", "1", true, true},
    };
    std::vector<std::string> every;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        every.push_back(record_of(contact(c.callsign, c.time)));
        const RestoreSkips one = skips_of({every.back()});
        EXPECT_EQ(one.records(), 1u);
        EXPECT_EQ(one.without_callsign(), c.no_callsign ? 1u : 0u);
        EXPECT_EQ(one.with_bad_time(), c.bad_time ? 1u : 0u);
        EXPECT_EQ(one.skipped(), c.no_callsign || c.bad_time ? 1u : 0u);
    }
    const RestoreSkips all = skips_of(every);
    EXPECT_EQ(all.records(), cases.size());
    EXPECT_EQ(all.skipped(), 8u);
    EXPECT_EQ(all.summary(),
              "A restore of this backup would skip 8 contacts: 4 without a callsign, 5 whose time is not 4 or 6 "
              "characters long once its colons are removed. The backup holds them all.");
}

TEST(RestoreSkips, SummaryNamesOnlyTheReasonsThatOccur) {
    EXPECT_EQ(skips_of({record_of(contact("K1AB", "12:00:00"))}).summary(), "");
    EXPECT_EQ(skips_of({record_of(contact("", "12:00:00"))}).summary(), "A restore of this backup would skip 1 contact: 1 without a callsign. The backup holds them all.");
}

// Random callsigns and times over every byte value, weighted towards the
// bytes that matter (blanks, control bytes, DEL, line ends, ":", "<", ">",
// digits) and tag text: the check must say "skipped" exactly for the records
// the real restore drops.
TEST(RestoreSkips, AgreesWithTheRestoreOnHostileValues) {
    std::mt19937 random(1214);
    const std::string weighted = std::string(" \t\r\n\x01\x7f:<>09aZ", 14);
    const std::vector<std::string> tags = {"<eor>", "<call:4>", "<EOH>", "<time_on:6>"};
    const auto value = [&] {
        std::string v(random() % 9, '\0');
        for (char& c : v) c = random() % 2 ? static_cast<char>(random() % 256) : weighted[random() % weighted.size()];
        if (random() % 8 == 0) v.insert(random() % (v.size() + 1), tags[random() % tags.size()]);
        return v;
    };
    test::TempDir dir("skips");
    const std::string log = dir.file("Contacts.DB");
    test::create_log(log);

    std::string backup;
    std::vector<std::string> written;
    std::set<std::string> predicted_kept;
    int records = 0;
    while (records < 3000) {
        ContactRow row = contact(value(), value());
        const std::string marker = "r" + std::to_string(records);
        row[Column::Name] = marker;
        const std::string record = record_of(row);
        if (skips_of({record}).skipped() == 0) predicted_kept.insert(marker);
        adif::append_with_crlf(backup, record);
        written.push_back(record);
        ++records;
    }

    std::set<std::string> kept;
    {
        ContactAppender table(log);
        RestoredContactStore store(table, "W1OP");
        adif::MemoryByteSource source(backup);
        adif::AdifReader(source, store).read_all();
        table.commit();
        EXPECT_EQ(store.records(), 3000u) << "records merged or split: the generator lets a tag through";
    }
    for (const ContactRow& row : test::read_rows(log)) kept.insert(row[Column::Name]);
    EXPECT_EQ(kept, predicted_kept);
    // Read back whole, as qsokeep reads its new backup: the same verdicts.
    const RestoreSkips whole = skips_of(written);
    EXPECT_EQ(whole.records(), 3000u);
    EXPECT_EQ(whole.skipped(), 3000u - kept.size());
    EXPECT_GT(predicted_kept.size(), 100u);
    EXPECT_LT(predicted_kept.size(), 2900u);
}

}  // namespace
}  // namespace qso
