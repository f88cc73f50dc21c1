// A shared library opened while the program runs (the Qt front end of the
// table tools), and where the program itself lies so that such a library is
// found beside it. POSIX only: the Windows programs link their windows in.
#pragma once

#include <optional>
#include <string>

namespace qso::platform {

// The directory of the running program's own file, with a trailing
// separator; empty when the system does not say.
std::string executable_directory();

// One opened library, closed when the object goes. Its code stays mapped
// after the close: a toolkit leaves exit handlers and thread destructors
// behind that run only when the process ends.
class LoadableModule {
public:
    // Opens `path`, resolving all its symbols now; nullopt when it cannot be
    // opened, with the loader's reason in `error`.
    static std::optional<LoadableModule> open(const std::string& path, std::string& error);

    LoadableModule(LoadableModule&& other) noexcept;
    LoadableModule& operator=(LoadableModule&& other) noexcept;
    LoadableModule(const LoadableModule&) = delete;
    LoadableModule& operator=(const LoadableModule&) = delete;
    ~LoadableModule();

    // The address of the exported symbol `name`; nullptr when the library
    // has none, with the loader's reason in `error`.
    void* symbol(const char* name, std::string& error) const;

private:
    explicit LoadableModule(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace qso::platform
