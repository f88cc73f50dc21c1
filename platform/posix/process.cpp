#include "platform/process.h"

#include <csignal>
#include <cstdlib>

namespace qso::platform {

std::optional<std::string> process_command_line() { return std::nullopt; }

std::vector<std::string> program_arguments(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void let_writes_fail_past_size_limit() noexcept { std::signal(SIGXFSZ, SIG_IGN); }

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace qso::platform
