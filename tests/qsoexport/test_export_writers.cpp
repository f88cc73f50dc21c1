// The export's fast paths held to plain models of what they must do: the
// word-at-a-time byte tests and copy, the XML escaping, the ADI and ADX
// records written at a pointer (their sizes and bounds), and the records
// built from a row's texts with the remembered mode, band and QSL lookups.
// Every byte value at every place of short texts, and random texts full of
// tag-like and XML-like pieces.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "adif/adi_writer.h"
#include "adif/adx_writer.h"
#include "adif/byte_words.h"
#include "adif/enumerations.h"
#include "adif/standard_fields.h"
#include "common/contact_fields.h"
#include "common/row_view.h"

namespace qso::adif {
namespace {

// ---- Models --------------------------------------------------------------

std::string escaped_model(std::string_view text) {
    // Each of the six bytes that XML markup or a line ending could misread becomes its reference.
    // Every other byte passes unchanged, including NUL, tab, the single quote and bytes above
    // 0x7F. For example, "a<b" gives "a&lt;b", which is 6 bytes.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
    return out;
}

// What an XML reader makes of escaped text (the six references only).
std::string unescaped(std::string_view text) {
    // No reference is a prefix of another, so the order of the table does not matter. Scanning
    // goes left to right. An '&' that starts none of the six, as in "&#x26;", is copied as it
    // stands. Because the model escapes every '&', unescaped(escaped_model(t)) gives t back.
    static const std::array<std::pair<std::string_view, char>, 6> kRefs{{
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#13;", '\r'}, {"&#10;", '\n'}}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool matched = false;
        for (const auto& [ref, c] : kRefs) {
            if (text.substr(i, ref.size()) == ref) {
                out += c;
                i += ref.size();
                matched = true;
                break;
            }
        }
        if (!matched) out += text[i++];
    }
    return out;
}

// Each field is written as <TAG:n> and then its value, where n is the value's length in bytes. The
// fields follow one another with no separator, and the values are not escaped. For example, CALL
// with W1AW gives "<CALL:4>W1AW<EOR>\r\n", which is 19 bytes. A record with no fields is just
// "<EOR>\r\n".
std::string adi_model(const std::vector<FieldView>& fields) {
    std::string out;
    for (const FieldView& f : fields)
        out += "<" + std::string(f.tag) + ":" + std::to_string(f.value.size()) + ">" + std::string(f.value);
    return out + "<EOR>\r\n";
}

std::string adx_model(const std::vector<FieldView>& fields) {
    std::string out = "<RECORD>";
    for (const FieldView& f : fields) {
        if (f.app) {
            const char* type = f.ascii ? (f.several_lines ? "M" : "S") : (f.several_lines ? "G" : "I");
            out += "<APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"" + std::string(f.tag.substr(kAppPrefix.size())) +
                   "\" TYPE=\"" + type + "\">" + escaped_model(f.value) + "</APP>";
        } else {
            // A standard field that is not ASCII is written under its intl_tag, in both the
            // opening and the closing element.
            const std::string name(f.ascii ? f.tag : f.intl_tag);
            out += "<" + name + ">" + escaped_model(f.value) + "</" + name + ">";
        }
    }
    return out + "</RECORD>\r\n";
}

// ---- Texts ---------------------------------------------------------------

// Texts of every length up to 20 holding one byte of every value at every
// place, the rest a letter or a blank.
std::vector<std::string> every_byte_everywhere() {
    // The count is the sum over lengths 1 to 20 of length × 256, which is 210 × 256 = 53760 texts.
    // The fill flips between 'x' and a blank with the parity of len + at, so both fills surround
    // the tested byte across places and lengths.
    std::vector<std::string> texts;
    for (std::size_t len = 1; len <= 20; ++len) {
        for (std::size_t at = 0; at < len; ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string t(len, (len + at) % 2 ? 'x' : ' ');
                t[at] = static_cast<char>(b);
                texts.push_back(std::move(t));
            }
        }
    }
    return texts;
}

// The NUL piece is built with std::string(1, '\0') because a string literal would end at that
// byte.
const std::vector<std::string> kMarkupPieces{
    "<", ">", "&", "\"", "'", "\r", "\n", "\r\n", "\t", std::string(1, '\0'), "\x7F", "\xC3\xA9", "\xFF",
    "<EOR>", "<eoh>", "<CALL:4>W1AW", "</RECORD>", "<RECORD>", "]]>", "<![CDATA[x]]>", "&amp;", "&#10;",
    "&#x26;", "<APP PROGRAMID=\"QSOTOOLS\">", "<!-- c -->", "<?xml version=\"1.0\"?>", "a<b>c", "W1AW", " ",
    "0123456789abcdef", ":",
};

// Random texts of 0 to 60 bytes: random bytes and markup pieces.
std::vector<std::string> random_texts(std::size_t n, unsigned seed) {
    // The output is fixed by the seed. Pieces are appended whole, so a text can overrun its target
    // by up to one piece's length minus one. On average one step in three adds a single random
    // byte instead of a piece.
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < n; ++i) {
        std::string t;
        const std::size_t target = rng() % 61;
        while (t.size() < target) {
            if (rng() % 3 == 0) t += static_cast<char>(rng() % 256);
            else t += kMarkupPieces[rng() % kMarkupPieces.size()];
        }
        texts.push_back(std::move(t));
    }
    return texts;
}

// ---- Byte words ----------------------------------------------------------

TEST(ByteWords, WordTestsAgreeWithTheBytesForEveryByteEverywhere) {
    // The expected answers are worked out one byte at a time. The fill 'x' is neither below 0x20,
    // above 0x7E nor '<', so padding a partial word with it cannot change any of the three
    // answers. Lengths up to 20 cover tails before, at and past one and two 8-byte words.
    for (const std::string& t : every_byte_everywhere()) {
        bool below = false, above = false, lt = false;
        for (const char ch : t) {
            const auto c = static_cast<unsigned char>(ch);
            below |= c < 0x20;
            above |= c > 0x7E;
            lt |= c == '<';
        }
        using namespace words;
        // The length goes into the failure message because the text itself may hold unprintable
        // bytes.
        ASSERT_EQ(any_word(t, 'x', [](std::uint64_t w) { return any_below(w, 0x20); }), below) << t.size();
        ASSERT_EQ(any_word(t, 'x', [](std::uint64_t w) { return any_above(w, 0x7E); }), above) << t.size();
        ASSERT_EQ(any_word(t, 'x', [](std::uint64_t w) { return any_equal(w, '<'); }), lt) << t.size();
    }
    // No byte: only the fill is seen.
    EXPECT_FALSE(words::any_word("", 'x', [](std::uint64_t w) { return words::any_below(w, 0x20); }));
    // Even an empty text gives the test one word made only of fill, so a test for the fill byte
    // itself answers true.
    EXPECT_TRUE(words::any_word("", 'x', [](std::uint64_t w) { return words::any_equal(w, 'x'); }));
}

TEST(ByteWords, PutCopiesExactlyAndWritesNothingPast) {
    // The buffer has 4 guard bytes before the copy and 12 after it, all '#'. Any word-wide store
    // that strays outside the copy overwrites a guard byte and is caught. put returns the position
    // one past the last byte it copied.
    for (const std::string& t : random_texts(3000, 11)) {
        std::string buf(t.size() + 16, '#');
        char* end = words::put(buf.data() + 4, t);
        ASSERT_EQ(end, buf.data() + 4 + t.size());
        ASSERT_EQ(buf.substr(4, t.size()), t);
        ASSERT_EQ(buf.substr(0, 4), "####");
        ASSERT_EQ(buf.substr(4 + t.size()), std::string(12, '#'));
    }
}

// ---- XML escaping --------------------------------------------------------

void expect_escaped(const std::string& t) {
    // The buffer holds kXmlEscapeGrowth bytes for each input byte plus 8 spare bytes, all '#'. The
    // checks are: the exact output, nothing written past its end, the appending form leaving
    // existing content alone, the output reading back to the input, and no raw markup byte or line
    // break in the output. '&' is not in that last list because every reference contains one.
    const std::string want = escaped_model(t);
    std::string buf(kXmlEscapeGrowth * t.size() + 8, '#');
    char* end = write_xml_escaped(t, buf.data());
    ASSERT_EQ(std::string(buf.data(), end), want);
    ASSERT_EQ(buf.substr(static_cast<std::size_t>(end - buf.data())),
              std::string(buf.size() - static_cast<std::size_t>(end - buf.data()), '#'));
    // The existing "<" must stay raw, which shows that append_xml_escaped escapes only what it
    // adds.
    std::string appended = "kept<";
    append_xml_escaped(t, appended);
    ASSERT_EQ(appended, "kept<" + want);
    ASSERT_EQ(unescaped(want), t);
    for (const char c : want) ASSERT_TRUE(c != '<' && c != '>' && c != '"' && c != '\r' && c != '\n') << want;
}

TEST(XmlEscaping, EveryByteValueAtEveryPlace) {
    // every_byte_everywhere starts at length 1, so the empty text is checked on its own.
    for (const std::string& t : every_byte_everywhere()) expect_escaped(t);
    expect_escaped("");
}

TEST(XmlEscaping, TagAndXmlLikeText) {
    // A different seed from the other tests gives texts of 0 to 60 bytes, dense in references,
    // CDATA, comments and tags.
    for (const std::string& t : random_texts(20000, 5)) expect_escaped(t);
}

// ---- Records at a pointer ------------------------------------------------

// Random records: fields of every kind (standard, _INTL, application) with
// hostile values.
std::vector<std::vector<FieldView>> random_records(const std::vector<std::string>& values, unsigned seed) {
    static const std::array<FieldView, 6> kKinds{{
        {"CALL", "", {}, false, false, true},
        {"NAME", "NAME_INTL", {}, false, false, false},
        {"NOTES", "NOTES_INTL", {}, false, true, true},
        {"APP_QSOTOOLS_REMARKS", "", {}, true, false, true},
        {"APP_QSOTOOLS_ADDRESS", "", {}, true, true, false},
        {"APP_QSOTOOLS_NET", "", {}, true, false, false},
    }};
    std::mt19937 rng(seed);
    std::vector<std::vector<FieldView>> records;
    for (std::size_t v = 0; v < values.size();) {
        // A record has 0 to 23 fields, so empty records occur. Values are consumed in order and
        // wrap by modulo. The last record can therefore reuse texts from the start once v passes
        // values.size().
        std::vector<FieldView> fields(rng() % 24);
        for (FieldView& f : fields) {
            f = kKinds[rng() % kKinds.size()];
            f.value = values[v++ % values.size()];
        }
        records.push_back(std::move(fields));
    }
    return records;
}

TEST(RecordsAtAPointer, AdiAndAdxAsTheModelsWithinTheirBounds) {
    const std::vector<std::string> values = random_texts(6000, 23);
    for (const std::vector<FieldView>& fields : random_records(values, 3)) {
        const std::string adi = adi_model(fields), adx = adx_model(fields);
        // The ADI size must be exact, because every value's length is written into its tag. The
        // ADX figure only has to be a bound, since escaping makes the output grow by an amount
        // that depends on the bytes.
        const std::size_t adi_size = adi_record_size(fields), adx_bound = adx_record_bound(fields);
        ASSERT_EQ(adi_size, adi.size());
        ASSERT_GE(adx_bound, adx.size());
        // The one buffer fits either record, with 8 guard bytes beyond the larger of the two
        // sizes.
        std::string buf(std::max(adi_size, adx_bound) + 8, '#');
        char* end = write_adi_record(fields, buf.data());
        ASSERT_EQ(std::string(buf.data(), end), adi);
        // The byte right after the ADI record must still be '#'.
        ASSERT_EQ(buf[adi.size()], '#');
        // The buffer is refilled so that leftovers from the ADI record cannot hide a short ADX
        // write.
        buf.assign(buf.size(), '#');
        end = write_adx_record(fields, buf.data());
        ASSERT_EQ(std::string(buf.data(), end), adx);
        ASSERT_EQ(buf.substr(adx.size()), std::string(buf.size() - adx.size(), '#'));

        // The same fields as an ExportRecord through the appending writers.
        ExportRecord record;
        // The values are copied into owned strings. size is set by hand because the appending
        // writers are given the record's size field, which stays separate from the vector.
        for (const FieldView& f : fields)
            record.fields.push_back({f.tag, f.intl_tag, std::string(f.value), f.app, f.several_lines, f.ascii});
        record.size = record.fields.size();
        std::string appended = "kept";
        append_adi_record(record, appended);
        ASSERT_EQ(appended, "kept" + adi);
        appended = "kept";
        append_adx_record(record, appended);
        ASSERT_EQ(appended, "kept" + adx);
    }
}

// ---- Records from a row's texts -----------------------------------------

struct TextRow : RowView {
    // The texts are indexed by column position. Lowering columns makes the row look like a short
    // layout, while the array keeps all kColumnCount slots.
    std::array<std::string, kColumnCount> values;
    int columns = kColumnCount;
    int column_count() const override { return columns; }
    std::string_view text(int position) const override { return values[static_cast<std::size_t>(position)]; }
};

// Each field is flattened to "tag|intl|value|flags", with the flags in the order app, lines,
// ascii. Comparing two such lists compares tags, values and flags together and prints a readable
// difference on failure.
std::vector<std::string> field_list(const ExportFields& fields) {
    std::vector<std::string> out;
    for (const FieldView& f : fields) {
        out.push_back(std::string(f.tag) + "|" + std::string(f.intl_tag) + "|" + std::string(f.value) + "|" +
                      (f.app ? "app" : "") + (f.several_lines ? "lines" : "") + (f.ascii ? "ascii" : ""));
    }
    return out;
}

// The mode, band and QSL columns are looked up through memos that remember
// recent texts: every text must still get the tables' own answer, however
// many different ones come and in whatever order, and the rest of the
// record must be as build_export_record makes it from the row itself.
TEST(FieldsFromTexts, RememberedLookupsGiveTheTablesAnswers) {
    // The mode candidates are every standard name (the submode when there is one) in the table's
    // case and in lower case, a few legacy names in mixed case, and the same 400 junk texts the
    // bands get.
    std::vector<std::string> modes, bands;
    for (const ModeAndSubmode& m : every_mode_and_submode()) {
        const std::string name(m.submode.empty() ? m.mode : m.submode);
        modes.push_back(name);
        std::string lower = name;
        // The case change is ASCII-only, so bytes of multibyte characters are never altered.
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        modes.push_back(lower);
    }
    for (const char* legacy : {"PACKET", "packet", "Packet", "AMTOR", "pactor1", "PACTOR2", "clover"})
        modes.emplace_back(legacy);
    for (const std::string_view b : every_band()) {
        bands.emplace_back(b);
        std::string upper(b);
        for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        bands.push_back(upper);
    }
    const std::vector<std::string> junk = random_texts(400, 41);
    modes.insert(modes.end(), junk.begin(), junk.end());
    bands.insert(bands.end(), junk.begin(), junk.end());
    // The QSL texts mix valid letters in both cases with a word, an empty text, a control byte in
    // front and padding blanks.
    const std::vector<std::string> qsl{"Y", "y", "N", "n", "R", "Q", "q", "I", "V", "v", "YES", "", "\x01Y", " Y "};

    std::mt19937 rng(77);
    // fields and both tallies live across every row. The memos inside build_export_fields are
    // therefore exercised by a text coming back after many others, across 6 passes of 4 ×
    // modes.size() rows.
    ExportFields fields;  // one for the whole run, as an export keeps it
    ExportRecord record;
    ExportTally from_texts, from_row;
    for (int pass = 0; pass < 6; ++pass) {
        for (std::size_t i = 0; i < 4 * modes.size(); ++i) {
            TextRow row;
            row.values[position(Column::Date)] = "2024/05/01";
            row.values[position(Column::Callsign)] = "W1AW";
            row.values[position(Column::Mode)] = modes[rng() % modes.size()];
            row.values[position(Column::Band)] = bands[rng() % bands.size()];
            row.values[position(Column::QSL_S)] = qsl[rng() % qsl.size()];
            row.values[position(Column::QSL_R)] = qsl[rng() % qsl.size()];
            row.values[position(Column::Name)] = junk[rng() % junk.size()];
            // Half the rows use kShortLayoutColumns. The expected list then skips every standard
            // field whose column lies beyond the row's width.
            row.columns = rng() % 2 ? kColumnCount : kShortLayoutColumns;
            const FileForm form = rng() % 2 ? FileForm::Adi : FileForm::Adx;
            std::array<std::string_view, kColumnCount> texts;
            // Only the first row.columns views are filled and passed in the span. The remaining
            // views stay empty.
            for (int p = 0; p < row.columns; ++p) texts[static_cast<std::size_t>(p)] = row.text(p);
            build_export_fields(std::span<const std::string_view>(texts.data(), static_cast<std::size_t>(row.columns)),
                                form, fields, from_texts);

            // The tables' answers, looked up directly.
            std::vector<std::string> want;
            // The expected fields are built by walking kStandardFields in order. A field is
            // skipped when its cleaned text is empty. An AppText rule always goes out as an
            // application field under its own tag. Any other rule that gives no standard value
            // falls back to f.app_tag, with an empty intl tag and the app flag. Multi-line Remarks
            // become NOTES. A mode with a submode adds a SUBMODE field right after it, carrying
            // the same flags.
            for (const StandardField& f : kStandardFields) {
                if (position(f.column) >= row.columns) continue;
                CleanValue v;
                clean_value(row.text(position(f.column)), v);
                if (v.text.empty()) continue;
                std::string standard;
                const bool valid = f.rule != ValueRule::AppText &&
                                   standard_value(f.rule, non_ascii_allowed(form, f), v, standard);
                const std::string flags =
                    std::string(v.several_lines ? "lines" : "") + (v.ascii ? "ascii" : "");
                if (!valid) {
                    want.push_back(std::string(f.rule == ValueRule::AppText ? f.tag : f.app_tag) + "||" + v.text +
                                   "|app" + flags);
                    continue;
                }
                const bool notes = f.rule == ValueRule::Remarks && v.several_lines;
                want.push_back(std::string(notes ? "NOTES" : f.tag) + "|" +
                               std::string(notes ? "NOTES_INTL" : f.intl_tag) + "|" + standard + "|" + flags);
                if (f.rule == ValueRule::Mode && !standard_mode(v.text)->submode.empty())
                    want.push_back("SUBMODE||" + std::string(standard_mode(v.text)->submode) + "|" + flags);
            }
            ASSERT_EQ(field_list(fields), want) << "mode " << row.values[position(Column::Mode)] << ", band "
                                                << row.values[position(Column::Band)];

            // The record built from the row must give the same number of fields with the same
            // values in the same order as the one built from the texts. Tags and flags are left to
            // the check above.
            build_export_record(row, form, record, from_row);
            ASSERT_EQ(record.size, fields.size);
            for (std::size_t f = 0; f < record.size; ++f) ASSERT_EQ(record.fields[f].value, fields.fields[f].value);
        }
    }
    // Across the whole run, both paths must count the same values as not valid and the same
    // controls as left out.
    EXPECT_EQ(from_texts.not_valid, from_row.not_valid);
    EXPECT_EQ(from_texts.controls_left_out, from_row.controls_left_out);
}

}  // namespace
}  // namespace qso::adif
