// qsoreplay as a real program in a real X server: the user types a callsign
// and presses Enter; the program restores and closes itself.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace qso::test {
namespace {

using namespace std::chrono_literals;

TEST(QsoreplayXvfb, TypedCallsignAndEnterRestore) {
    // The platform left to Qt, named in another case, or named after one
    // that is missing here: each reaches the X server.
    for (const char* platform : {"", "XCB", "wayland;xcb"}) {
        SCOPED_TRACE(std::string("QT_QPA_PLATFORM=") + platform);
        Xvfb x;
        TempDir dir("replayx");
        create_log(dir.file("Contacts.DB"));
        write_file(dir.file("SysBackup.adi"), "<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n");
        RunOptions o;
        o.args = {dir.path().string()};
        o.env["DISPLAY"] = x.display();
        if (*platform) o.env["QT_QPA_PLATFORM"] = platform;
        Spawned replay(bin("qsoreplay"), o);
        ShellResult typed = shell(x.display(),
            "w=$(xdotool search --sync --onlyvisible --name '^Initial Setup$' | head -1) && "
            "xdotool windowfocus --sync \"$w\" && xdotool type --delay 30 'k1op' && xdotool key Return");
        EXPECT_EQ(typed.exit_code, 0) << typed.out;
        const std::optional<int> status = replay.wait_for_end(20s);
        if (!status) {
            ADD_FAILURE() << "qsoreplay did not close itself";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        auto rows = read_rows(dir.file("Contacts.DB"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][Column::Callsign], "K1AB");
        EXPECT_EQ(rows[0][Column::Operator], "K1OP");
    }
}

TEST(QsoreplayXvfb, CaptionIsReadWholeFromAScreenshot) {
    Xvfb x;
    TempDir dir("replayx");
    create_log(dir.file("Contacts.DB"));
    RunOptions o;
    o.args = {dir.path().string()};
    o.env["DISPLAY"] = x.display();
    Spawned replay(bin("qsoreplay"), o);
    const std::string caption = "Please enter your callsign";
    ShellResult seen = read_window_text_until(x.display(), "Initial Setup", "qsoreplay-window", caption, 10s);
    ASSERT_EQ(seen.exit_code, 0) << seen.out;
    EXPECT_NE(seen.out.find(caption), std::string::npos) << "read: " << seen.out;
}

}  // namespace
}  // namespace qso::test
