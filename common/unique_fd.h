// Owns one open file descriptor and closes it when it goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace qso {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Closes now and tells whether the close succeeded: on some file systems
    // a failed write only shows up here, so a copy must look at it.
    bool close() noexcept {
        if (fd_ < 0) return true;
        // Linux releases the descriptor even when close fails; never retry.
        return ::close(std::exchange(fd_, -1)) == 0;
    }

private:
    void reset() noexcept {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

    int fd_ = -1;
};

}  // namespace qso
