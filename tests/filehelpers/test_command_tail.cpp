#include "filehelpers/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qso::filehelpers::command_tail;

struct TailCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    std::string tail;
};

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, JoinsArgumentsAndSkipsLeadingBlanksAndTabs) {
    const TailCase& c = GetParam();
    std::vector<const char*> argv{"/usr/bin/copyhop"};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    EXPECT_EQ(command_tail(static_cast<int>(argv.size()) - 1, argv.data()), c.tail);
}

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

TEST(CommandTail, NoProgramNameGivesEmptyTail) {
    const char* argv[] = {nullptr};
    EXPECT_EQ(command_tail(0, argv), "");
}

}  // namespace
