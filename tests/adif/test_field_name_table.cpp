// The table of field names: each of our tags in any letter case finds its
// column, and every other name, however close, finds none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/field_name_table.h"
#include "adif/field_table.h"
#include "common/contact_fields.h"

namespace qso {
namespace {

using adif::Field;
using adif::NameKind;
using adif::StandardField;
using adif::kFieldNameCodes;
using adif::kFieldNames;
using adif::kFields;
using adif::kStandardFields;

struct NameCase {
    std::string name;
    int slot;  // column position, -1: none of ours
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << "\" -> " << c.slot; }

std::string upper(std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
}

std::string alternating(std::string s) {
    for (std::size_t i = 0; i < s.size(); i += 2) s[i] = (s[i] >= 'a' && s[i] <= 'z') ? static_cast<char>(s[i] - 32) : s[i];
    return s;
}

std::vector<NameCase> name_cases() {
    std::vector<NameCase> table;
    for (const Field& f : kFields) {
        const std::string tag(f.tag);
        const int slot = position(f.column);
        table.push_back({tag, slot});
        table.push_back({upper(tag), slot});
        table.push_back({alternating(tag), slot});
        // One byte more or less is another name.
        table.push_back({tag + "x", -1});
        table.push_back({tag + "_", -1});
        table.push_back({tag.substr(0, tag.size() - 1), -1});
        table.push_back({"x" + tag, -1});
    }
    const std::vector<NameCase> others = {
        {"", -1}, {"c", -1}, {"callsign", -1}, {"my_call", -1}, {"qso_date_off", -1}, {"time_off", -1},
        {"qsl_message_intl", -1}, {"qsl_messagf", -1}, {"eor", -1}, {"eoh", -1}, {"app_log_call", -1},
        {"gridsquare_ext", -1}, {"qsl_rcvd_via", -1}, {"comment_intl", -1}, {"address_intl", -1},
        {std::string(16, 'a'), -1}, {std::string(15, '_'), -1}, {"0000", -1},
    };
    table.insert(table.end(), others.begin(), others.end());
    return table;
}

// The name at the start of a buffer with room for the 16 bytes a lookup reads.
std::string padded(const std::string& name) { return name + std::string(32, '\0'); }

class FieldNames : public testing::TestWithParam<NameCase> {};

TEST_P(FieldNames, PlainNameFindsItsColumn) {
    const NameCase& c = GetParam();
    const std::string buf = padded(c.name);
    EXPECT_EQ(kFieldNames.find_plain(buf.data(), c.name.size()), c.slot);
    EXPECT_EQ(kFieldNames.find_any(buf.data(), c.name.size()), c.slot);
}

TEST_P(FieldNames, BytesAfterTheNameDoNotCount) {
    const NameCase& c = GetParam();
    const std::string buf = c.name + ":4>K1AB" + std::string(32, 'z');
    EXPECT_EQ(kFieldNames.find_plain(buf.data(), c.name.size()), c.slot);
}

INSTANTIATE_TEST_SUITE_P(Names, FieldNames, testing::ValuesIn(name_cases()));

// Bytes that are no name bytes: the plain lookup may not see them (its
// caller has checked), the general one finds no field.
TEST(FieldNamesAnyBytes, NonNameBytesFindNothing) {
    const std::vector<std::string> table = {
        "call ", " call", "ca ll", "c\x7f" "ll", "qso\x7f" "date", "qso@date", "CALL\xC3\xA9", "ca-ll", "c:ll",
        std::string("call\0", 5),
    };
    for (const std::string& name : table) {
        const std::string buf = padded(name);
        EXPECT_EQ(kFieldNames.find_any(buf.data(), name.size()), -1) << name;
    }
}

// The names of an export: the standard names where the backup has its own
// (NOTES, QSLMSG), the submode and the application fields, up to 23 bytes
// long, each in any letter case finding its code, which names the column it
// fills and how.
struct ExportName {
    std::string name;
    NameKind kind;
    int column;  // -1 for the submode
};

void PrintTo(const ExportName& c, std::ostream* os) { *os << '"' << c.name << '"'; }

std::vector<ExportName> export_names() {
    std::vector<ExportName> t = {
        {"NOTES", NameKind::Column, position(Column::Remarks)},
        {"QSLMSG", NameKind::Column, position(Column::QSLMessage)},
        {"SUBMODE", NameKind::Submode, -1},
    };
    for (const StandardField& f : kStandardFields) t.push_back({std::string(f.app_tag), NameKind::App, position(f.column)});
    return t;
}

class ExportNames : public testing::TestWithParam<ExportName> {};

TEST_P(ExportNames, FindTheirColumnInAnyLetterCase) {
    const ExportName& c = GetParam();
    std::string lower = c.name;
    for (char& ch : lower) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    for (const std::string& name : {c.name, lower, alternating(lower)}) {
        for (const std::string& buf : {padded(name), name + ":4>K1AB" + std::string(32, 'z')}) {
            const int code = kFieldNames.find_plain(buf.data(), name.size());
            ASSERT_GE(code, 0) << name;
            EXPECT_EQ(kFieldNames.find_any(buf.data(), name.size()), code) << name;
            EXPECT_EQ(kFieldNameCodes[static_cast<std::size_t>(code)].kind, c.kind) << name;
            EXPECT_EQ(kFieldNameCodes[static_cast<std::size_t>(code)].column, c.column) << name;
        }
        // One byte more or less is another name.
        for (const std::string& other : {name + "x", name.substr(0, name.size() - 1), "x" + name}) {
            const std::string buf = padded(other);
            EXPECT_EQ(kFieldNames.find_any(buf.data(), other.size()), -1) << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Names, ExportNames, testing::ValuesIn(export_names()));

TEST(ExportNamesOthers, CloseNamesFindNothing) {
    for (const std::string& name : {"APP_QSOTOOLS_", "APP_QSOTOOLS_QSL", "APP_QSOTOOLS_QSLMESSAGX", "APP_QSOTOOLS_QSL_T",
                                    "APP_QSOTOOLS_COMMENT", "APP_N1MM_EXCHANGE1", "APP_QSOTOOLS_QSLMESSAGE_X",
                                    "NOTES_INTL", "QSLMSG_INTL", "SUBMODES", "MY_SIG_INFO_INTL_XYZ"}) {
        const std::string buf = padded(name);
        EXPECT_EQ(kFieldNames.find_plain(buf.data(), name.size()), -1) << name;
        EXPECT_EQ(kFieldNames.find_any(buf.data(), name.size()), -1) << name;
    }
}

}  // namespace
}  // namespace qso
