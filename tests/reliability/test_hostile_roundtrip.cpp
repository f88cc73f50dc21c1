// A log of a few thousand contacts whose values hold what real logs hold and
// a byte-counted format finds hard: tag text (<eor>, <call:4>W1AW, HTML),
// line breaks in every column, quotes, control bytes, bytes 128-255, valid
// and invalid UTF-8. Backed up and restored into an empty log by the real
// programs, every contact comes back once, with every value as the
// documented conversions say. Exported as standard ADIF and restored, every
// contact comes back once too, with every value the log held as far as the
// export keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "adif/enumerations.h"
#include "adif/field_table.h"
#include "adif/standard_fields.h"
#include "common/text.h"
#include "fuzz/value_oracle.h"
#include "tests/reliability/fault_support.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& fragments() {
    static const std::vector<std::string> f = {
        "<eor>", "<EOR>", "<eoh>", "<call:4>W1AW", "<qso_date:8>19990101", "<comment:0>", "<b>", "</b>",
        "<a href=\"x\">", "<APP_LOG:1:S>y", "<", ">", ":", "<:", "\r\n", "\n", "\r", "\r\r\n", "\n\n",
        "\t", " ", "  ", "'", "\"", "'); DROP TABLE Contacts;--", "%s%n", "\\", "Jos\xc3\xa9", "M\xfcller",
        "\xc3", "\xa9", "\xe2\x82\xac", "\xff\xfe", "\x7f", "\x1b[31m", std::string(1, '\0'), "K1AB", "599", "x",
    };
    return f;
}

// Hostile text: fragments and single bytes of every value, in any order.
std::string hostile_text(std::mt19937& rng, bool line_breaks = true) {
    std::uniform_int_distribution<int> pieces(0, 8);
    std::uniform_int_distribution<std::size_t> pick(0, fragments().size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s;
    for (int n = pieces(rng); n > 0; --n) {
        if (rng() % 4 == 0) {
            s.push_back(static_cast<char>(byte(rng)));
        } else {
            s += fragments()[pick(rng)];
        }
    }
    if (!line_breaks) std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
    return s;
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

struct Contact {
    ContactRow stored;
    ContactRow expected;
};

constexpr char kTypedCallsign[] = "K1OP";

Contact make_contact(std::mt19937& rng, int n) {
    Contact c;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", 1995 + static_cast<int>(rng() % 32), 1 + static_cast<int>(rng() % 12),
                  1 + static_cast<int>(rng() % 28));
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                  static_cast<int>(rng() % 60));
    for (const adif::Field& f : adif::kFields) {
        std::string& v = c.stored[f.column];
        std::string& e = c.expected[f.column];
        switch (f.column) {
            case Column::Date: v = e = date; break;
            case Column::Time: v = e = time; break;
            case Column::Callsign:
                // Never blank, so every contact is kept; the number tells them apart.
                v = hostile_text(rng) + "K" + std::to_string(n) + hostile_text(rng);
                e = fuzz::oracle::restored_column(f.column, v);
                break;
            case Column::Address: {
                // Lines joined by CR LF, as the log keeps an address; the
                // restore's clean-up gives them back as they were.
                std::string lines = hostile_text(rng, false) + "x";
                for (int l = static_cast<int>(rng() % 3); l > 0; --l) lines += "\r\n" + std::string("y") + hostile_text(rng, false) + "z";
                v = lines;
                e = fuzz::oracle::restored_column(f.column, v);
                break;
            }
            case Column::Operator:
                v = hostile_text(rng);
                e = fuzz::oracle::restored_column(f.column, v);
                if (blank(e)) e = kTypedCallsign;
                break;
            default:
                v = hostile_text(rng);
                e = fuzz::oracle::restored_column(f.column, v);
                break;
        }
    }
    return c;
}

// Restores `file` of `dir` as the backup of a fresh empty log in
// dir/restored, typing the operator's callsign.
Outcome restore_into_fresh_log(const TempDir& dir, const std::string& file) {
    fs::create_directory(dir.path() / "restored");
    create_log(dir.file("restored/Contacts.DB"));
    fs::copy_file(dir.file(file), dir.file("restored/SysBackup.adi"));
    return run_measured(bin("qsoreplay"), {dir.file("restored")}, std::string(kTypedCallsign) + "\n");
}

bool by_values(const ContactRow& a, const ContactRow& b) {
    for (const adif::Field& f : adif::kFields) {
        if (a[f.column] != b[f.column]) return a[f.column] < b[f.column];
    }
    return false;
}

std::string show(const ContactRow& r) {
    std::string s;
    for (const adif::Field& f : adif::kFields) {
        s += std::string(f.column_name) + "=[";
        for (char ch : r[f.column]) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 32 || b >= 127) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                s += hex;
            } else {
                s.push_back(ch);
            }
        }
        s += "] ";
    }
    return s;
}

TEST(HostileRoundTrip, EveryContactComesBackOnceWithEveryValue) {
    TempDir dir{"roundtrip"};
    const std::string log = dir.file("Contacts.DB");
    std::mt19937 rng(20261214);
    std::vector<Contact> contacts;
    for (int n = 0; n < 3000; ++n) contacts.push_back(make_contact(rng, n));
    std::vector<ContactRow> stored, expected;
    for (const Contact& c : contacts) {
        stored.push_back(c.stored);
        expected.push_back(c.expected);
    }
    create_log(log);
    insert_rows(log, stored);

    const Outcome keep = run_measured(bin("qsokeep"), {dir.path().string()});
    ASSERT_TRUE(ended_cleanly(keep));
    ASSERT_EQ(keep.exit_code, 0) << keep.err;

    const Outcome replay = restore_into_fresh_log(dir, "SysBackup.adi");
    ASSERT_TRUE(ended_cleanly(replay));
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_NE(replay.err.find("3000 rows added, 0 dropped"), std::string::npos) << replay.err;

    std::vector<ContactRow> restored = read_rows(dir.file("restored/Contacts.DB"));
    ASSERT_EQ(restored.size(), expected.size());
    std::sort(restored.begin(), restored.end(), by_values);
    std::sort(expected.begin(), expected.end(), by_values);
    int shown = 0;
    for (std::size_t i = 0; i < expected.size() && shown < 5; ++i) {
        if (by_values(restored[i], expected[i]) || by_values(expected[i], restored[i])) {
            ADD_FAILURE() << "expected " << show(expected[i]) << "\nrestored " << show(restored[i]);
            ++shown;
        }
    }
}

// A count in `text` just before `words` (" rows added"), or -1.
long long count_before(const std::string& text, const std::string& words) {
    const std::size_t at = text.find(words);
    if (at == std::string::npos) return -1;
    std::size_t b = at;
    while (b > 0 && std::isdigit(static_cast<unsigned char>(text[b - 1]))) --b;
    return b == at ? -1 : std::stoll(text.substr(b, at - b));
}

// Callsigns and times as hostile as every other value: blank, control bytes
// alone, lengths other than 4 or 6 once the colons go. The backup, checked
// with --verify, reads back clean, and counts the contacts a restore will
// skip by its own judgement of each record it writes; the restore then drops
// exactly those, and the oracle, from the rows alone, agrees with both.
TEST(HostileRoundTrip, ContactsTheBackupSaysARestoreSkipsAreTheOnesItDrops) {
    TempDir dir{"roundtrip-skips"};
    const std::string log = dir.file("Contacts.DB");
    std::mt19937 rng(20261215);
    const std::vector<std::string> times = {"12:34:56", "12:34", "1234", "12:3", "1:2:3:4:5:6:7", "", " ", "\x7f"};
    std::vector<ContactRow> stored;
    long long dropped_by_oracle = 0;
    for (int n = 0; n < 3000; ++n) {
        ContactRow row = make_contact(rng, n).stored;
        row[Column::Callsign] = rng() % 4 == 0 ? hostile_text(rng) : hostile_text(rng) + "K" + std::to_string(n);
        row[Column::Time] = rng() % 2 ? times[rng() % times.size()] + hostile_text(rng) : hostile_text(rng) + times[rng() % times.size()];
        const std::size_t time = fuzz::oracle::restored_text(fuzz::oracle::exported(Column::Time, row[Column::Time])).size();
        const bool call = !fuzz::oracle::restored_text(fuzz::oracle::exported(Column::Callsign, row[Column::Callsign])).empty();
        dropped_by_oracle += call && (time == 4 || time == 6) ? 0 : 1;
        stored.push_back(std::move(row));
    }
    ASSERT_GT(dropped_by_oracle, 100);
    ASSERT_LT(dropped_by_oracle, 2900);
    create_log(log);
    insert_rows(log, stored);

    const Outcome keep = run_measured(bin("qsokeep"), {"--verify", dir.path().string()});
    ASSERT_TRUE(ended_cleanly(keep));
    ASSERT_EQ(keep.exit_code, 0) << keep.err;
    EXPECT_EQ(count_before(keep.err, " contacts:"), dropped_by_oracle) << keep.err;

    const Outcome replay = restore_into_fresh_log(dir, "SysBackup.adi");
    ASSERT_TRUE(ended_cleanly(replay));
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_EQ(count_before(replay.err, " dropped"), dropped_by_oracle) << replay.err;
    EXPECT_EQ(count_before(replay.err, " rows added"), 3000 - dropped_by_oracle) << replay.err;
    EXPECT_EQ(count_rows(dir.file("restored/Contacts.DB")), 3000 - dropped_by_oracle);
}

// What an export and a restore make of a column's text. The export's own
// cleaning and value rules decide what the file holds (they have their own
// tests); what the restore must make of that is written out here: the
// standard forms turned back into the log's forms, the text of an
// application field as it stands.
std::string exported_and_restored(Column column, const std::string& stored) {
    adif::CleanValue clean;
    adif::clean_value(stored, clean);
    const auto f = std::find_if(adif::kStandardFields.begin(), adif::kStandardFields.end(),
                                [column](const adif::StandardField& s) { return s.column == column; });
    if (clean.text.empty()) {
        if (column == Column::Operator) return kTypedCallsign;
        return "";
    }
    std::string standard;
    if (f->rule == adif::ValueRule::AppText || !adif::standard_value(f->rule, !f->intl_tag.empty(), clean, standard)) {
        return clean.text;
    }
    switch (column) {
        case Column::Date:
            return standard.substr(0, 4) + "/" + standard.substr(4, 2) + "/" + standard.substr(6, 2);
        case Column::Time:
            return standard.substr(0, 2) + ":" + standard.substr(2, 2) + ":" +
                   (standard.size() == 6 ? standard.substr(4, 2) : "00");
        case Column::Band: {
            std::string band = standard;
            for (char& c : band) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return band;
        }
        case Column::Mode: {
            const auto mode = adif::standard_mode(clean.text);
            return std::string(mode->submode.empty() ? mode->mode : mode->submode);
        }
        default:
            return standard;
    }
}

TEST(HostileRoundTrip, EveryContactComesBackOnceFromAnExport) {
    TempDir dir{"roundtrip-export"};
    const std::string log = dir.file("Contacts.DB");
    std::mt19937 rng(20261214);
    std::vector<ContactRow> stored, expected;
    for (int n = 0; n < 3000; ++n) {
        ContactRow row = make_contact(rng, n).stored;
        ContactRow back;
        for (const adif::Field& f : adif::kFields) back[f.column] = exported_and_restored(f.column, row[f.column]);
        stored.push_back(std::move(row));
        expected.push_back(std::move(back));
    }
    create_log(log);
    insert_rows(log, stored);

    const Outcome exported = run_measured(bin("qsoexport"), {dir.path().string(), dir.file("export.adi")});
    ASSERT_TRUE(ended_cleanly(exported));
    ASSERT_EQ(exported.exit_code, 0) << exported.err;

    const Outcome replay = restore_into_fresh_log(dir, "export.adi");
    ASSERT_TRUE(ended_cleanly(replay));
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_NE(replay.err.find("3000 rows added, 0 dropped"), std::string::npos) << replay.err;

    std::vector<ContactRow> restored = read_rows(dir.file("restored/Contacts.DB"));
    ASSERT_EQ(restored.size(), expected.size());
    std::sort(restored.begin(), restored.end(), by_values);
    std::sort(expected.begin(), expected.end(), by_values);
    int shown = 0;
    for (std::size_t i = 0; i < expected.size() && shown < 5; ++i) {
        if (by_values(restored[i], expected[i]) || by_values(expected[i], restored[i])) {
            ADD_FAILURE() << "expected " << show(expected[i]) << "\nrestored " << show(restored[i]);
            ++shown;
        }
    }
}

}  // namespace
}  // namespace qso::test
