// qsokeep as a real program in a real X server: it shows its window, backs
// up, and closes itself.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace qso::test {
namespace {

TEST(QsokeepXvfb, RunsInAWindowAndClosesItself) {
    Xvfb x;
    TempDir dir("keepx");
    create_log(dir.file("Contacts.DB"));
    insert_rows(dir.file("Contacts.DB"), {make_row({{Column::Callsign, "K1AB"}}), make_row({{Column::Callsign, "W1AW"}})});
    RunOptions o;
    o.args = {dir.path().string()};
    o.env["DISPLAY"] = x.display();
    o.timeout_seconds = 30;
    RunResult r = run(bin("qsokeep"), o);
    EXPECT_FALSE(r.timed_out) << "the window did not close itself";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string file = read_file(dir.file("SysBackup.adi"));
    EXPECT_NE(file.find("<call:4>K1AB"), std::string::npos);
    EXPECT_NE(file.find("<call:4>W1AW"), std::string::npos);
}

// Answers the error box with Enter; under load the first key may come before
// the box has the focus, so it tries again until the box is gone.
ShellResult answer_error_box(const Xvfb& x) {
    return shell(x.display(),
        "for i in $(seq 100); do "
        "  w=$(xdotool search --onlyvisible --name '^qsokeep$' | head -1); [ -z \"$w\" ] && exit 0; "
        "  xdotool windowfocus \"$w\" key Return 2>/dev/null; sleep 0.2; "
        "done; exit 1");
}

// Starts qsokeep in `x` on a log that cannot be opened, so that its error
// box appears; returns the program's process id.
int start_on_a_damaged_log(const Xvfb& x, const TempDir& dir) {
    write_file(dir.file("Contacts.DB"), "not a database, so opening it fails.............");
    RunOptions o;
    o.args = {dir.path().string()};
    o.env["DISPLAY"] = x.display();
    return spawn(bin("qsokeep"), o);
}

TEST(QsokeepXvfb, ErrorBoxStaysUntilTheUserClosesIt) {
    Xvfb x;
    TempDir dir("keepx");
    int pid = start_on_a_damaged_log(x, dir);
    // The error box appears and the user answers it.
    ShellResult box = shell(x.display(), "xdotool search --sync --onlyvisible --name '^qsokeep$'");
    EXPECT_EQ(box.exit_code, 0) << box.out;
    ShellResult form = shell(x.display(), "xdotool search --onlyvisible --name '^Backing Up Data$'");
    EXPECT_EQ(form.exit_code, 0) << "the window stays while the box is open";
    ShellResult closed = answer_error_box(x);
    EXPECT_EQ(closed.exit_code, 0) << "the box went away";
    // The window stays open for the user to close; the program waits.
    usleep(500000);
    ShellResult still = shell(x.display(), "xdotool search --onlyvisible --name '^Backing Up Data$'");
    EXPECT_EQ(still.exit_code, 0) << "the window is still open after the box";
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program is still running";
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

TEST(QsokeepXvfb, CaptionIsReadWholeFromAScreenshot) {
    // The window stays after a failure the user has answered: a still
    // picture of it, in the system's own font.
    Xvfb x;
    TempDir dir("keepx");
    int pid = start_on_a_damaged_log(x, dir);
    ASSERT_EQ(shell(x.display(), "xdotool search --sync --onlyvisible --name '^qsokeep$'").exit_code, 0);
    ASSERT_EQ(answer_error_box(x).exit_code, 0);
    usleep(300000);
    ShellResult seen = read_window_text(x.display(), "Backing Up Data", "qsokeep-window");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ASSERT_EQ(seen.exit_code, 0) << seen.out;
    EXPECT_NE(seen.out.find("About to Backup Data"), std::string::npos) << "read: " << seen.out;
}

}  // namespace
}  // namespace qso::test
