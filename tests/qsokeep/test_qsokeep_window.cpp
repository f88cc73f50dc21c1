// The "Backing Up Data" window driven in-process on the offscreen platform.
#include "qsokeep/form1.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "tests/support/contact_log.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

class QsokeepWindow : public ::testing::Test {
public:
    TempDir dir{"keepwin"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");
};

TEST_F(QsokeepWindow, LaidOutAsDesigned) {
    keep::TForm1 form(dir.path().string());
    EXPECT_EQ(form.windowTitle(), "Backing Up Data");
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not sizeable";
    ASSERT_NE(form.Label1, nullptr);
    EXPECT_EQ(form.Label1->text(), "About to Backup Data...");
    // Never smaller than designed; wider where the system's font needs it.
    EXPECT_EQ(smaller_than_designed({{&form, 287, 51}, {form.Label1, 219, 24}}), "");
    EXPECT_EQ(label_cut(*form.Label1, form), "");
    // The design's room right of and below the label is kept.
    EXPECT_GE(form.width() - form.Label1->geometry().right() - 1, 36);
    EXPECT_GE(form.height() - form.Label1->geometry().bottom() - 1, 11);
}

TEST_F(QsokeepWindow, BacksUpOnActivationAndClosesItself) {
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Mode, "PACKET"}})});
    MessageBoxWatcher boxes;
    keep::TForm1 form(dir.path().string());
    form.show();
    ASSERT_TRUE(wait_until([&] { return form.run_started() && !form.isVisible(); }));
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_NE(read_file(backup).find("<call:4>K1AB<name:0><rst_sent:0><rst_rcvd:0><mode:3>PKT"),
              std::string::npos);
    // A later activation does not start a second run.
    write_file(backup, "after the run");
    form.show();
    QApplication::setActiveWindow(&form);
    wait_until([] { return false; }, 200);
    EXPECT_EQ(read_file(backup), "after the run");
    form.close();
}

TEST_F(QsokeepWindow, FailuresShowTheirBoxes) {
    struct Case {
        const char* name;
        std::function<void(QsokeepWindow&)> arrange;
        std::string expected_text;  // beginning of the box's text
        bool error_box;
        bool window_stays;
        bool whole_text = false;  // the box shows expected_text and nothing more
    };
    const std::string backup_path = backup;
    const std::vector<Case> cases{
        {"read-only backup",
         [](QsokeepWindow& t) {
             create_log(t.log);
             write_file(t.backup, "kept");
             ::chmod(t.backup.c_str(), 0444);
         },
         "Unable to open " + backup_path, false, false},
        {"invalid layout",
         [](QsokeepWindow& t) { create_log_with_columns(t.log, 20); },
         "Exception occurred.\r\n\r\nClassName: EListError\r\nErrorMsg: List index out of bounds (20)",
         false, false},
        {"not a database",
         [](QsokeepWindow& t) { write_file(t.log, "garbage, not a database at all......"); },
         log + ": file is not a database", true, true},
        // The window names the path alone; the reason is for headless runs.
        {"backup path is a directory",
         [](QsokeepWindow& t) {
             create_log(t.log);
             std::filesystem::create_directories(std::filesystem::path(t.backup) / "x");
         },
         "Unable to open " + backup_path, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(log);
        std::filesystem::remove_all(backup);
        c.arrange(*this);
        MessageBoxWatcher boxes;
        keep::TForm1 form(dir.path().string());
        form.show();
        ASSERT_TRUE(wait_until([&] { return !boxes.seen().empty(); }));
        wait_until([&] { return !form.isVisible(); }, 300);
        ASSERT_EQ(boxes.seen().size(), 1u);
        const std::string& text = boxes.seen()[0].text;
        EXPECT_EQ(c.whole_text ? text : text.substr(0, c.expected_text.size()), c.expected_text);
        EXPECT_EQ(boxes.seen()[0].error_box, c.error_box);
        EXPECT_EQ(form.isVisible(), c.window_stays);
        form.close();
    }
}

TEST_F(QsokeepWindow, MissingLogClosesWithoutAWord) {
    MessageBoxWatcher boxes;
    keep::TForm1 form(dir.path().string());
    form.show();
    ASSERT_TRUE(wait_until([&] { return form.run_started() && !form.isVisible(); }));
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_FALSE(std::filesystem::exists(backup));
}


// What a run without a display adds on standard error (contacts a restore
// would skip, the old backup kept) the window passes over in silence.
TEST_F(QsokeepWindow, SilentAboutSkippedContactsAndTheKeptBackup) {
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, ""}, {Column::Time, "1"}})});
    const std::string old = "<call:2>K1<eor>\r\n<call:2>K2<eor>\r\n";
    write_file(backup, old);
    MessageBoxWatcher boxes;
    keep::TForm1 form(dir.path().string());
    form.show();
    ASSERT_TRUE(wait_until([&] { return form.run_started() && !form.isVisible(); }));
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(read_file(dir.file("SysBackup.prev.adi")), old);
    EXPECT_NE(read_file(backup).find("<call:0>"), std::string::npos);
}

// --verify in the window: a backup that does not read back as the log holds
// it is shown in a message box that names the row, the column and both
// values; the old backup stays. A clean one shows nothing.
TEST_F(QsokeepWindow, VerifyShowsADifferenceInABox) {
    create_log(log);
    insert_rows(log, {make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"}, {Column::Callsign, "K1AB"},
                                {Column::Name, "Jones"}})});
    {
        MessageBoxWatcher boxes;
        keep::TForm1 form(dir.path().string(), BackupOptions{.verify = true, .on_write = {}});
        form.show();
        ASSERT_TRUE(wait_until([&] { return form.run_started() && !form.isVisible(); }));
        EXPECT_TRUE(boxes.seen().empty());
    }
    const std::string old = read_file(backup);
    insert_rows(log, {make_row({{Column::Date, "2024/03/02"}, {Column::Time, "08:00:00"}, {Column::Callsign, "G4XYZ"}})});
    // A faulty disk: one byte of the new file changed on its way there.
    const auto flip = [](std::string& bytes, std::uint64_t) {
        if (const std::size_t at = bytes.find("G4XYZ"); at != std::string::npos) bytes[at + 1] = '5';
    };
    MessageBoxWatcher boxes;
    keep::TForm1 form(dir.path().string(), BackupOptions{.verify = true, .on_write = flip});
    form.show();
    ASSERT_TRUE(wait_until([&] { return !boxes.seen().empty(); }));
    wait_until([&] { return !form.isVisible(); }, 300);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_NE(boxes.seen()[0].text.find("Row 2, column Callsign: the log has \"G4XYZ\", the backup gives \"G5XYZ\"."),
              std::string::npos)
        << boxes.seen()[0].text;
    EXPECT_FALSE(boxes.seen()[0].error_box);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(read_file(backup), old);
    form.close();
}

}  // namespace
}  // namespace qso::test
