#include "platform/loadable_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <utility>

namespace qso::platform {

namespace {

std::string loader_reason() {
    const char* reason = ::dlerror();
    return reason ? reason : "unknown reason";
}

}  // namespace

std::string executable_directory() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<std::size_t>(n));
    const std::size_t slash = buffer.rfind('/');
    if (slash == std::string::npos) return {};
    return buffer.substr(0, slash + 1);
}

std::optional<LoadableModule> LoadableModule::open(const std::string& path, std::string& error) {
    // RTLD_NODELETE: see the class comment. RTLD_LOCAL keeps the library's
    // symbols from standing in for the program's own.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        error = loader_reason();
        return std::nullopt;
    }
    return LoadableModule(handle);
}

LoadableModule::LoadableModule(LoadableModule&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

LoadableModule& LoadableModule::operator=(LoadableModule&& other) noexcept {
    if (this != &other) {
        if (handle_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

LoadableModule::~LoadableModule() {
    if (handle_) ::dlclose(handle_);
}

void* LoadableModule::symbol(const char* name, std::string& error) const {
    ::dlerror();  // a stale message must not be taken for this lookup's
    void* address = ::dlsym(handle_, name);
    if (!address) error = loader_reason();
    return address;
}

}  // namespace qso::platform
