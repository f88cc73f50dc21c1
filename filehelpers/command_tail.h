// The text a file helper acts on: what follows the program name.
#pragma once

#include <string>

namespace qso::filehelpers {

// The arguments after the program name joined by single blanks (the shell
// has already split the command line), less the blanks and tabs in front.
// Everything else stays as it is: quotes are ordinary characters, and blanks
// at the end or between arguments are kept.
std::string command_tail(int argc, const char* const* argv);

}  // namespace qso::filehelpers
