// qsoreplay as a real program in a real X server: the user types a callsign
// and presses Enter; the program restores and closes itself.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace qso::test {
namespace {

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
        int pid = spawn(bin("qsoreplay"), o);
        ShellResult typed = shell(x.display(),
            "w=$(xdotool search --sync --onlyvisible --name '^Initial Setup$' | head -1) && "
            "xdotool windowfocus --sync \"$w\" && xdotool type --delay 30 'k1op' && xdotool key Return");
        EXPECT_EQ(typed.exit_code, 0) << typed.out;
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
        if (waitpid(pid, &status, WNOHANG) == 0 && kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "qsoreplay did not close itself";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
    int pid = spawn(bin("qsoreplay"), o);
    ShellResult seen = read_window_text(x.display(), "Initial Setup", "qsoreplay-window");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(seen.exit_code, 0) << seen.out;
    EXPECT_NE(seen.out.find("Please enter your callsign"), std::string::npos) << "read: " << seen.out;
}

}  // namespace
}  // namespace qso::test
