#include "platform/command_tail.h"

#include "platform/process.h"

namespace qso::platform {

std::string command_tail(int argc, const char* const* argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i];
    }
    const auto first = joined.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : joined.substr(first);
}

std::string command_tail_of_line(std::string_view line) {
    const auto blank_or_tab = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    while (i < line.size() && blank_or_tab(line[i])) ++i;
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"' && line[i] != '\t') ++i;
        if (i < line.size() && line[i] == '"') ++i;
    } else {
        while (i < line.size() && !blank_or_tab(line[i])) ++i;
    }
    while (i < line.size() && blank_or_tab(line[i])) ++i;
    return std::string(line.substr(i));
}

std::string process_command_tail(int argc, const char* const* argv) {
    if (const std::optional<std::string> line = platform::process_command_line())
        return command_tail_of_line(*line);
    return command_tail(argc, argv);
}

}  // namespace qso::platform
