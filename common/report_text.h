// The texts the tools show when something goes wrong.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace qso {

inline constexpr std::string_view kUnknownException = "Unknown exception encountered";

// "Exception occurred." CR LF CR LF "ClassName: " name CR LF "ErrorMsg: " message
std::string exception_report(std::string_view class_name, std::string_view message);

// The report for whatever `e` holds: one of our errors, another standard
// exception, or an unknown thrown value.
std::string exception_report(const std::exception_ptr& e);

// A backup file that ends inside a record: the fields that record held were
// not restored.
std::string unfinished_record_report(std::string_view path, std::uint64_t fields, std::uint64_t file_end);

// The text shown for an error that escapes a run: the error's message alone.
std::string error_message(const std::exception_ptr& e);

// The warning of a table tool started with more than one argument (a data
// directory with blanks left unquoted, say): argument 1 is the data
// directory, `ignored` are the others, each shown in double quotes.
std::string ignored_arguments_warning(std::string_view data_dir, const std::vector<std::string>& ignored);

}  // namespace qso
