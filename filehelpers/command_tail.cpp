#include "filehelpers/command_tail.h"

namespace qso::filehelpers {

std::string command_tail(int argc, const char* const* argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    const auto first = joined.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : joined.substr(first);
}

}  // namespace qso::filehelpers
