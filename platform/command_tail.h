// The text a file helper acts on: what follows the program name.
#pragma once

#include <string>
#include <string_view>

namespace qso::platform {

// The arguments after the program name joined by single blanks (the shell
// has already split the command line), less the blanks and tabs in front.
// Everything else stays as it is: quotes are ordinary characters, and blanks
// at the end or between arguments are kept.
std::string command_tail(int argc, const char* const* argv);

// The tail of a whole command line as Windows hands it to a program: blanks
// and tabs skipped; then the program name, which runs to the next blank or
// tab, or, when it starts with a double quote, to the next double quote or
// tab (the closing quote skipped too); then blanks and tabs skipped again.
// The rest is the tail, unchanged: quotes in it are ordinary characters and
// blanks at its end stay.
std::string command_tail_of_line(std::string_view command_line);

// This process's command tail: taken from the command line itself where the
// system keeps one (Windows), from the arguments elsewhere.
std::string process_command_tail(int argc, const char* const* argv);

}  // namespace qso::platform
