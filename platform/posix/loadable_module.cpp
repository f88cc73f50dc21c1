#include "platform/loadable_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace qso::platform {

namespace {

std::string loader_reason() {
    const char* reason = ::dlerror();
    return reason ? reason : "unknown reason";
}

// Whether [offset, offset + length) lies inside a file of `size` bytes.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset <= size && length <= size - offset;
}

// Reads exactly `length` bytes at `offset`.
bool read_at(int fd, void* into, std::size_t length, off_t offset) {
    auto* at = static_cast<char*>(into);
    while (length > 0) {
        const ssize_t n = ::pread(fd, at, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Why `path` is no whole shared object of this machine, or empty when it is
// one. The loader maps the segments its headers name and trusts the file to
// hold them: a file cut short (a half-copied install) would end the program
// with a bus error at the first page past its end, so every part the headers
// name must lie inside the file before the loader may see it.
std::string incomplete_object(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};  // the loader says why it cannot open it
    struct stat st {};
    std::string why;
    ElfW(Ehdr) header{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const auto cut = [&](const char* part) {
        return path + ": not a whole library (" + part + " past its end at " + std::to_string(size) +
               " bytes: a damaged or unfinished install)";
    };
    if (!read_at(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        why = size < sizeof header ? cut("its ELF header reaches") : path + ": not an ELF library";
    } else if (header.e_phentsize != sizeof(ElfW(Phdr)) ||
               !within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), size)) {
        why = cut("its program headers reach");
    } else if (header.e_shnum != 0 &&
               !within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize, size)) {
        why = cut("its section headers reach");
    } else {
        std::vector<ElfW(Phdr)> segments(header.e_phnum);
        if (!read_at(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), static_cast<off_t>(header.e_phoff))) {
            why = cut("its program headers reach");
        } else {
            for (const ElfW(Phdr)& segment : segments) {
                if (segment.p_type != PT_NULL && !within(segment.p_offset, segment.p_filesz, size)) {
                    why = cut("a segment reaches");
                    break;
                }
            }
        }
    }
    ::close(fd);
    return why;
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
    if (std::string why = incomplete_object(path); !why.empty()) {
        error = std::move(why);
        return std::nullopt;
    }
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
