// QT_QPA_PLATFORM as people set it, with no display: a platform that cannot
// start here (a name in another case, a device that is missing, a plugin that
// does not exist, a list of such names) gives the headless run and never an
// abort; a platform that starts keeps the window.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

const std::string kRecord = "<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n";

RunOptions with_platform(const std::string& platform, const std::string& dir) {
    RunOptions o;
    o.args = {dir};
    o.env["QT_QPA_PLATFORM"] = platform;
    o.timeout_seconds = 60;
    return o;
}

// Names no Qt platform has, made of the characters people mistype.
std::vector<std::string> names_of_chance() {
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.:;=, /\\\"'$*";
    std::mt19937 gen(3);
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        std::string name;
        for (std::size_t n = 1 + gen() % 24; n > 0; --n) name.push_back(chars[gen() % chars.size()]);
        names.push_back(name);
    }
    names.push_back("\xc3\xa9glfs \xff\xfe");
    return names;
}

TEST(PlatformSettings, WithoutADisplayEveryPlatformThatCannotStartRunsHeadless) {
    std::vector<std::string> platforms{"XCB",         "Xcb",           "xcb",       "xCb:nograb",
                                       "eglfs",       "EGLFS",         "linuxfb",   "linuxfb:fb=/dev/fb0",
                                       "minimalegl",  "wayland",       "Wayland",   "wayland-egl",
                                       "wayland;xcb", "eglfs;linuxfb", "nosuchplatform", " ",
                                       ";",           "xcb;;eglfs"};
    for (const std::string& name : names_of_chance()) platforms.push_back(name);
    for (const std::string& platform : platforms) {
        SCOPED_TRACE("QT_QPA_PLATFORM=" + platform);
        TempDir dir{"platform"};
        const std::string log = dir.file("Contacts.DB");

        // Without a log the headless backup says so and exits 1; a window
        // would have closed in silence with 0.
        RunResult r = run(bin("qsokeep"), with_platform(platform, dir.path().string()));
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("No contact log at " + log), std::string::npos) << r.err;

        create_log(log);
        insert_rows(log, {make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"}, {Column::Callsign, "K1AB"}})});
        r = run(bin("qsokeep"), with_platform(platform, dir.path().string()));
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(read_file(dir.file("SysBackup.adi")).find("<call:4>K1AB"), std::string::npos);

        // The headless restore takes the callsign from standard input.
        exec_sql(log, "DELETE FROM Contacts");
        RunOptions o = with_platform(platform, dir.path().string());
        o.stdin_text = "k1op\n";
        r = run(bin("qsoreplay"), o);
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.err.find("Read 1 records"), std::string::npos) << r.err;
        const auto rows = read_rows(log);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][Column::Operator], "K1OP");
    }
}

TEST(PlatformSettings, PlatformsThatStartKeepTheWindow) {
    // offscreen and minimal need no display: qsokeep runs in its (unseen)
    // window, which is silent about a missing log and closes itself.
    for (const std::string platform : {"offscreen", "minimal", "nosuchplatform;offscreen"}) {
        SCOPED_TRACE("QT_QPA_PLATFORM=" + platform);
        TempDir dir{"platform"};
        RunResult r = run(bin("qsokeep"), with_platform(platform, dir.path().string()));
        EXPECT_FALSE(r.timed_out) << "the window did not close itself";
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("No contact log"), std::string::npos) << "ran headless: " << r.err;

        create_log(dir.file("Contacts.DB"));
        insert_rows(dir.file("Contacts.DB"), {make_row({{Column::Callsign, "K1AB"}})});
        r = run(bin("qsokeep"), with_platform(platform, dir.path().string()));
        EXPECT_FALSE(r.timed_out) << "the window did not close itself";
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(read_file(dir.file("SysBackup.adi")).find("<call:4>K1AB"), std::string::npos);
    }
}

}  // namespace
}  // namespace qso::test
