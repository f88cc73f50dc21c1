// qsokeep as a real program in a real X server: it shows its window, backs
// up, and closes itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/contact_log.h"
#include "tests/support/poll_until.h"
#include "tests/support/process.h"
#include "tests/support/spawned.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace qso::test {
namespace {

using namespace std::chrono_literals;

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

// --verify reaches the window too: the window library takes the option out
// of the arguments, backs up into the data directory, checks, and closes
// itself without a box.
TEST(QsokeepXvfb, VerifyRunsInAWindowAndClosesItself) {
    Xvfb x;
    TempDir dir("keepx");
    create_log(dir.file("Contacts.DB"));
    insert_rows(dir.file("Contacts.DB"), {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00"}})});
    RunOptions o;
    o.args = {"--verify", dir.path().string()};
    o.env["DISPLAY"] = x.display();
    o.timeout_seconds = 30;
    RunResult r = run(bin("qsokeep"), o);
    EXPECT_FALSE(r.timed_out) << "the window did not close itself";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("xception"), std::string::npos) << r.err;
    EXPECT_NE(read_file(dir.file("SysBackup.adi")).find("<call:4>K1AB"), std::string::npos);
}

// Answers the error box with Enter; under load the first key may come before
// the box has the focus, so it tries again until the box is gone. True once
// it is.
bool answer_error_box(const Xvfb& x) {
    return poll_until(
        [&] {
            return shell(x.display(),
                         "w=$(xdotool search --onlyvisible --name '^qsokeep$' | head -1); [ -z \"$w\" ] && exit 0; "
                         "xdotool windowfocus \"$w\" key Return 2>/dev/null; exit 1")
                       .exit_code == 0;
        },
        20s, 200ms);
}

// Damages the log in `dir` and returns the options that run qsokeep on it
// in `x`, so that its error box appears.
RunOptions on_a_damaged_log(const Xvfb& x, const TempDir& dir) {
    write_file(dir.file("Contacts.DB"), "not a database, so opening it fails.............");
    RunOptions o;
    o.args = {dir.path().string()};
    o.env["DISPLAY"] = x.display();
    return o;
}

TEST(QsokeepXvfb, ErrorBoxStaysUntilTheUserClosesIt) {
    Xvfb x;
    TempDir dir("keepx");
    Spawned keep(bin("qsokeep"), on_a_damaged_log(x, dir));
    // The error box appears and the user answers it.
    ShellResult box = shell(x.display(), "xdotool search --sync --onlyvisible --name '^qsokeep$'");
    EXPECT_EQ(box.exit_code, 0) << box.out;
    ShellResult form = shell(x.display(), "xdotool search --onlyvisible --name '^Backing Up Data$'");
    EXPECT_EQ(form.exit_code, 0) << "the window stays while the box is open";
    EXPECT_TRUE(answer_error_box(x)) << "the box did not go away";
    // The window stays open for the user to close; the program waits.
    EXPECT_FALSE(keep.wait_for_end(500ms).has_value()) << "the program ended by itself";
    ShellResult still = shell(x.display(), "xdotool search --onlyvisible --name '^Backing Up Data$'");
    EXPECT_EQ(still.exit_code, 0) << "the window is still open after the box";
}

TEST(QsokeepXvfb, CaptionIsReadWholeFromAScreenshot) {
    // The window stays after a failure the user has answered: a still
    // picture of it, in the system's own font.
    Xvfb x;
    TempDir dir("keepx");
    Spawned keep(bin("qsokeep"), on_a_damaged_log(x, dir));
    ASSERT_EQ(shell(x.display(), "xdotool search --sync --onlyvisible --name '^qsokeep$'").exit_code, 0);
    ASSERT_TRUE(answer_error_box(x));
    // The window repaints once the box has gone.
    const std::string caption = "About to Backup Data";
    ShellResult seen = read_window_text_until(x.display(), "Backing Up Data", "qsokeep-window", caption, 10s);
    ASSERT_EQ(seen.exit_code, 0) << seen.out;
    EXPECT_NE(seen.out.find(caption), std::string::npos) << "read: " << seen.out;
}

}  // namespace
}  // namespace qso::test
