// A private X server (Xvfb) for tests that run the real programs in a real
// display; stopped when the object goes.
#pragma once

#include <chrono>
#include <string>

namespace qso::test {

class Xvfb {
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};

// Runs a shell command with DISPLAY set; returns its exit code and output.
struct ShellResult {
    int exit_code;
    std::string out;
};
ShellResult shell(const std::string& display, const std::string& command);

// Takes a picture of the visible window titled `title`, keeps it as
// `name`.png among the test artifacts, and returns what text recognition
// reads in it (exit code 0 when the picture was taken and read).
ShellResult read_window_text(const std::string& display, const std::string& title, const std::string& name);

// The same, read again until the text holds `expected` or `limit` has
// passed (a window may be found before it has painted); the last reading.
ShellResult read_window_text_until(const std::string& display, const std::string& title, const std::string& name,
                                   const std::string& expected, std::chrono::milliseconds limit);

}  // namespace qso::test
