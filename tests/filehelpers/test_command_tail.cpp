/*
 * Checks two ways of getting the command tail. `command_tail` joins argv after the program name
 * with single blanks and drops the leading blanks and tabs of the joined text.
 * `command_tail_of_line` skips a plain or quoted program name in a whole command line, then skips
 * the blanks and tabs after it. Table-driven cases name one rule each. A final sweep feeds every
 * byte value through several line shapes and checks properties that hold regardless of the byte.
 */
#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qso::platform::command_tail;

// `name` becomes the generated test's name through the suite's name generator.
struct TailCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    std::string tail;
};

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, JoinsArgumentsAndSkipsLeadingBlanksAndTabs) {
    const TailCase& c = GetParam();
    // The program name is always present and the array is null-terminated, as a real argv is; argc
    // counts neither.
    std::vector<const char*> argv{"/usr/bin/copyhop"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    EXPECT_EQ(command_tail(static_cast<int>(argv.size()) - 1, argv.data()), c.tail);
}

// Skipping applies to the joined text, not to each argument: "" and "a.txt" join to " a.txt",
// whose leading blank goes, while "a  " and "b" give "a   b" with every inner blank kept. Only
// blanks and tabs are skipped, so a newline or carriage return survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTail,
    ::testing::Values(TailCase{"NoArguments", {}, ""}, TailCase{"OneArgument", {"a.txt"}, "a.txt"},
                      TailCase{"ArgumentsJoinedBySingleBlanks", {"a.txt", "/in", "/out"}, "a.txt /in /out"},
                      TailCase{"LeadingBlanksSkipped", {"   a.txt"}, "a.txt"},
                      TailCase{"LeadingTabsAndBlanksSkipped", {"\t \t a.txt"}, "a.txt"},
                      TailCase{"EmptyFirstArgumentGivesSkippedBlank", {"", "a.txt"}, "a.txt"},
                      TailCase{"BlanksInsideKept", {"a  ", "b"}, "a   b"},
                      TailCase{"TabInsideKept", {"a\tb", "c"}, "a\tb c"},
                      TailCase{"TrailingBlankKept", {"a.txt "}, "a.txt "},
                      TailCase{"EmptyLastArgumentGivesTrailingBlank", {"a.txt", ""}, "a.txt "},
                      TailCase{"QuotesAreOrdinaryCharacters", {"\"my file.txt\"", "x"}, "\"my file.txt\" x"},
                      TailCase{"LeadingQuoteNotSkipped", {"\"", "a"}, "\" a"},
                      TailCase{"OtherControlCharactersNotSkipped", {"\na", "\rb"}, "\na \rb"},
                      TailCase{"OnlyBlanksAndTabs", {" \t ", "\t"}, ""},
                      TailCase{"OnlyEmptyArguments", {"", "", ""}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// With argc zero only the terminating null exists, and the tail is empty.
TEST(CommandTail, NoProgramNameGivesEmptyTail) {
    const char* argv[] = {nullptr};
    EXPECT_EQ(command_tail(0, argv), "");
}

}  // namespace

namespace {

using qso::platform::command_tail_of_line;

// `line` is the whole command line, including the program name.
struct LineCase {
    const char* name;
    std::string line;  // the whole command line, program name first
    std::string tail;
};

class CommandTailOfLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandTailOfLine, SkipsTheProgramNameAndTheBlanksBehindIt) {
    EXPECT_EQ(command_tail_of_line(GetParam().line), GetParam().tail);
}

// A quoted name ends at a closing quote, and in the tab case at the tab, so "hop a.txt" remains.
// An unclosed quote consumes everything. In a plain name a quote is ordinary and the name ends at
// a blank or tab. A newline belongs to the name, and a carriage return is not skipped as a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTailOfLine,
    ::testing::Values(
        LineCase{"PlainName", R"(copyhop a.txt C:\In C:\Out)", R"(a.txt C:\In C:\Out)"},
        LineCase{"QuotedNameWithBlanks", R"("C:\Program Files\qso\copyhop.exe" a.txt C:\In C:\Out)",
                 R"(a.txt C:\In C:\Out)"},
        LineCase{"QuotedNameNoBlankBehind", R"("copyhop"a.txt b c)", "a.txt b c"},
        LineCase{"QuotedNameEndsAtTab", "\"copy\thop a.txt", "hop a.txt"},
        LineCase{"UnclosedQuoteTakesAll", R"("C:\my prog\copyhop.exe a b c)", ""},
        LineCase{"LeadingBlanksAndTabsBeforeName", " \t copyhop a b c", "a b c"},
        LineCase{"BlanksAndTabsAfterNameSkipped", "copyhop \t \t a b c", "a b c"},
        LineCase{"PlainNameEndsAtTab", "copyhop\ta b c", "a b c"},
        LineCase{"QuoteInsidePlainNameIsPartOfIt", R"(copy"hop a" b)", R"(a" b)"},
        LineCase{"QuotesInTailKept", R"(erasehop "C:\my file.txt")", R"("C:\my file.txt")"},
        LineCase{"TrailingBlanksKept", "erasehop C:\\a.txt  ", "C:\\a.txt  "},
        LineCase{"BlanksInsideTailKept", R"(erasehop C:\my   file.txt)", R"(C:\my   file.txt)"},
        LineCase{"TabInsideTailKept", "copyhop a\tb c d", "a\tb c d"},
        LineCase{"NameOnly", "copyhop", ""},
        LineCase{"NameAndBlanksOnly", "copyhop \t  ", ""},
        LineCase{"EmptyLine", "", ""},
        LineCase{"OnlyBlanks", "   ", ""},
        LineCase{"EmptyQuotedName", R"("" a b c)", "a b c"},
        LineCase{"NonAsciiKeptAsBytes", "erasehop C:\\J\xC3\xB6rg\\log.txt", "C:\\J\xC3\xB6rg\\log.txt"},
        LineCase{"NewlineBelongsToTheName", "copyhop\n a", "a"},
        LineCase{"CarriageReturnIsNoBlank", "copyhop \ra", "\ra"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every byte value in every position around the program name: the tail is
// always a suffix of the line, and never starts with a blank or a tab
// unless the name swallowed the whole line.
TEST(CommandTailOfLine, AnyLineGivesASuffixWithoutLeadingBlanks) {
    // The four shapes put the byte first, inside a plain name, inside and after a quoted name, and
    // alone three times.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (const std::string& line : {std::string(1, c) + " x", "p" + std::string(1, c) + "q r",
                                        "\"p" + std::string(1, c) + "\" \t" + std::string(1, c) + "z",
                                        std::string(3, c)}) {
            const std::string tail = command_tail_of_line(line);
            ASSERT_LE(tail.size(), line.size());
            // The tail must be the line's last bytes, so the function only ever drops a prefix and
            // never rewrites what follows.
            EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << "byte " << b;
            // An empty tail is exempt because a name that swallows the whole line leaves nothing
            // to test.
            if (!tail.empty()) EXPECT_TRUE(tail.front() != ' ' && tail.front() != '\t') << "byte " << b;
        }
    }
}

}  // namespace
