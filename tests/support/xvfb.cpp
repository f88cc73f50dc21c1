#include "tests/support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/poll_until.h"
#include "tests/support/process.h"

namespace qso::test {

Xvfb::Xvfb() {
    int pipefd[2];
    if (::pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pipefd[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        std::string fd = std::to_string(pipefd[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipefd[1]);
    // Xvfb writes its display number to the pipe once it accepts clients.
    std::string number;
    pollfd p{pipefd[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0) {
        char c;
        if (::read(pipefd[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(pipefd[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

ShellResult read_window_text(const std::string& display, const std::string& title, const std::string& name) {
    const std::string dir = QSO_ARTIFACT_DIR;
    const std::string png = dir + "/" + name + ".png";
    // Enlarged and grey, small bold screen text is read reliably.
    return shell(display, "mkdir -p '" + dir + "' && "
                          "w=$(xdotool search --sync --onlyvisible --name '^" + title + "$' | head -1) && "
                          "import -window \"$w\" '" + png + "' && "
                          "convert '" + png + "' -colorspace Gray -resize 400% '" + png + ".ocr.png' && "
                          "tesseract '" + png + ".ocr.png' - 2>/dev/null");
}

ShellResult read_window_text_until(const std::string& display, const std::string& title, const std::string& name,
                                   const std::string& expected, std::chrono::milliseconds limit) {
    ShellResult seen{};
    poll_until(
        [&] {
            seen = read_window_text(display, title, name);
            return seen.exit_code == 0 && seen.out.find(expected) != std::string::npos;
        },
        limit, std::chrono::milliseconds(100));
    return seen;
}

ShellResult shell(const std::string& display, const std::string& command) {
    RunOptions o;
    o.args = {"-c", command};
    o.env["DISPLAY"] = display;
    RunResult r = run("/bin/sh", o);
    return {r.exit_code, r.out + r.err};
}

}  // namespace qso::test
