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

TEST(QsokeepXvfb, ErrorBoxStaysUntilTheUserClosesIt) {
    Xvfb x;
    TempDir dir("keepx");
    write_file(dir.file("Contacts.DB"), "not a database, so opening it fails.............");
    RunOptions o;
    o.args = {dir.path().string()};
    o.env["DISPLAY"] = x.display();
    int pid = spawn(bin("qsokeep"), o);
    // The error box appears; the user answers it and closes the window.
    ShellResult box = shell(x.display(), "xdotool search --sync --onlyvisible --name '^qsokeep$'");
    EXPECT_EQ(box.exit_code, 0) << box.out;
    ShellResult form = shell(x.display(), "xdotool search --onlyvisible --name '^Backing Up Data$'");
    EXPECT_EQ(form.exit_code, 0) << "the window stays while the box is open";
    shell(x.display(), "xdotool search --onlyvisible --name '^qsokeep$' windowfocus --sync key Return");
    ShellResult closed = shell(x.display(),
        "for i in $(seq 50); do xdotool search --onlyvisible --name '^qsokeep$' >/dev/null || exit 0; "
        "sleep 0.1; done; exit 1");
    EXPECT_EQ(closed.exit_code, 0) << "the box went away";
    ShellResult still = shell(x.display(), "xdotool search --onlyvisible --name '^Backing Up Data$'");
    EXPECT_EQ(still.exit_code, 0) << "the window is still open after the box";
    // The user closes the window.
    shell(x.display(), std::string(QSO_X_CLOSE_WINDOW) + " " + still.out.substr(0, still.out.find('\n')));
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(100000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "qsokeep did not end when its window was closed";
    }
}

}  // namespace
}  // namespace qso::test
