// The callsign line of a run without a display, read from real files, pipes
// and devices: bounded, cut at its line feed, and a read that fails is an
// error.
#include "qsoreplay/callsign_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "common/errors.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

// An open file descriptor, closed when the object goes.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

class CallsignLine : public ::testing::Test {
protected:
    test::TempDir dir{"callsign"};

    // The line read from a file holding `bytes`, and how far the read went.
    std::pair<std::string, off_t> read_from_file(const std::string& bytes) {
        const std::string path = dir.file("stdin");
        test::write_file(path, bytes);
        Fd fd(::open(path.c_str(), O_RDONLY));
        std::string line = read_callsign_line(fd.get());
        return {line, ::lseek(fd.get(), 0, SEEK_CUR)};
    }
};

TEST_F(CallsignLine, FirstLineUpToItsLineFeedOrTheLimit) {
    const std::size_t limit = kCallsignLineLimit;
    struct Case {
        std::string input, expected;
    };
    const std::string long_line(limit + 100, 'k');
    for (const Case& c : {Case{"k1ab\nsecond line\n", "k1ab"}, Case{"dl1abc/p\r\n", "dl1abc/p\r"},
                          Case{"", ""}, Case{"\n", ""}, Case{"k1ab", "k1ab"}, Case{"\nk1ab\n", ""},
                          Case{std::string("k1\0ab\n", 6), std::string("k1\0ab", 5)},
                          Case{long_line, long_line.substr(0, limit)},
                          Case{std::string(limit - 1, 'x') + "\nyy", std::string(limit - 1, 'x')},
                          Case{std::string(limit, 'x') + "\n", std::string(limit, 'x')}}) {
        SCOPED_TRACE(c.input.substr(0, 20));
        const auto [line, read] = read_from_file(c.input);
        EXPECT_EQ(line, c.expected);
        EXPECT_LE(read, static_cast<off_t>(limit)) << "read past the limit";
    }
}

TEST_F(CallsignLine, LinesOfEveryByteValue) {
    // Lines of bytes of chance (every value, line feeds included) of every
    // length around the limit: always the bytes before the first line feed,
    // never more than the limit, never a read past it.
    std::mt19937 gen(5);
    for (int round = 0; round < 300; ++round) {
        std::string input(static_cast<std::size_t>(gen() % (2 * kCallsignLineLimit)), '\0');
        for (char& ch : input) ch = static_cast<char>(gen() % 3 == 0 ? gen() & 0xFF : 'a' + gen() % 26);
        if (round % 2) std::replace(input.begin(), input.end(), '\n', 'n');
        const std::string expected = input.substr(0, std::min(input.find('\n'), kCallsignLineLimit));
        const auto [line, read] = read_from_file(input);
        ASSERT_EQ(line, expected) << "round " << round;
        ASSERT_LE(read, static_cast<off_t>(kCallsignLineLimit));
    }
}

TEST_F(CallsignLine, EndlessInputEndsAtTheLimit) {
    Fd zero(::open("/dev/zero", O_RDONLY));
    EXPECT_EQ(read_callsign_line(zero.get()), std::string(kCallsignLineLimit, '\0'));
}

TEST_F(CallsignLine, LineFromAPipeArrivingInPieces) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    Fd reader(p[0]);
    {
        Fd writer(p[1]);
        ASSERT_EQ(::write(writer.get(), "k1", 2), 2);
        ASSERT_EQ(::write(writer.get(), "ab\nrest", 7), 7);
    }
    EXPECT_EQ(read_callsign_line(reader.get()), "k1ab");
}

TEST_F(CallsignLine, ReadThatFailsIsAnError) {
    struct Case {
        const char* what;
        int fd;
        const char* reason;
    };
    Fd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    Fd write_only(::open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0644));
    for (const Case& c : {Case{"a directory", directory.get(), "Is a directory"},
                          Case{"a file open for writing only", write_only.get(), "Bad file descriptor"},
                          Case{"no file at all", -1, "Bad file descriptor"}}) {
        SCOPED_TRACE(c.what);
        try {
            read_callsign_line(c.fd);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unable to read the callsign from standard input: ") + c.reason);
        }
    }
}

}  // namespace
}  // namespace qso
