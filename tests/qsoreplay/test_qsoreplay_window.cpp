// The "Initial Setup" window driven in-process on the offscreen platform.
#include "qsoreplay/form1.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/support/contact_log.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

// Fixture: each test gets a fresh temporary directory holding a log made in SetUp and a two-record
// ADIF backup, and every window is built on that directory's path, so the log the tests read back
// is the one the window writes.
class QsoreplayWindow : public ::testing::Test {
protected:
    TempDir dir{"replaywin"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");

    // The first backup record names no operator and the second names W1OP, so one restore shows
    // both the typed callsign filling a missing operator and a named operator being kept.
    void SetUp() override {
        create_log(log);
        // Each field is <name:length>value, where the length is the value's byte count (qso_date:8
        // for 20240301), and <eor> ends a record.
        write_file(backup, "<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n"
                           "<call:4>W1AW<time_on:4>1500<operator:4>W1OP<eor>\r\n");
    }
};

// Static layout only: the title, a fixed size (minimum equal to maximum, so the window cannot be
// resized), and the caption's text.
TEST_F(QsoreplayWindow, LaidOutAsDesigned) {
    replay::TForm1 form(dir.path().string());
    EXPECT_EQ(form.windowTitle(), "Initial Setup");
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not sizeable";
    EXPECT_EQ(form.Label1->text(), "Please enter your callsign");
    // Never smaller than designed; wider where the system's font needs it.
    EXPECT_EQ(smaller_than_designed({{&form, 263, 128},
                                     {form.Label1, 181, 16},
                                     {form.txtCallsign, 121, 21},
                                     {form.BitBtn1, 81, 25}}),
              "");
    // The caption must not be reported as cut off inside the form, even where a wider system font
    // stretches it.
    EXPECT_EQ(label_cut(*form.Label1, form), "");
}

// Upper-casing happens per key event, so typed text becomes capitals while text put in by paste()
// keeps its case; the field also caps its length at 15.
TEST_F(QsoreplayWindow, TypedLettersBecomeCapitalsPastedTextStays) {
    replay::TForm1 form(dir.path().string());
    form.show();
    // "/" is not a letter and passes through unchanged.
    QTest::keyClicks(form.txtCallsign, "k1ab/p");
    EXPECT_EQ(form.txtCallsign->text(), "K1AB/P");
    QTest::keyClick(form.txtCallsign, Qt::Key_Backspace);
    EXPECT_EQ(form.txtCallsign->text(), "K1AB/");
    form.txtCallsign->clear();
    // paste() sends no key events, so the lowercase clipboard text is stored as given.
    QApplication::clipboard()->setText("w1aw");
    form.txtCallsign->paste();
    EXPECT_EQ(form.txtCallsign->text(), "w1aw");
    form.txtCallsign->clear();
    // Sixteen letters are typed but only the first fifteen are kept, which fixes the limit at 15.
    QTest::keyClicks(form.txtCallsign, "abcdefghijklmnop");
    EXPECT_EQ(form.txtCallsign->text(), "ABCDEFGHIJKLMNO") << "a 16th character is refused";
}

// Keyboard use: the window opens ready for typing, Tab reaches OK and
// Shift+Tab comes back, so the restore needs no mouse.
TEST_F(QsoreplayWindow, KeyboardMovesBetweenCallsignAndOk) {
    replay::TForm1 form(dir.path().string());
    form.show();
    // The focus checks rely on the window being active; the ASSERT ends the test if activation
    // never comes.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.txtCallsign) << "typing goes to the callsign at once";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Tab from the callsign lands directly on BitBtn1, and Backtab leads straight back.
    EXPECT_EQ(QApplication::focusWidget(), form.BitBtn1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form.txtCallsign);
    // Focus reaching the OK button must not start a run, so the log stays empty.
    EXPECT_EQ(count_rows(log), 0) << "moving the focus restores nothing";
}

// Before any run, both a close() request and Escape in the line edit are refused: the window stays
// shown and nothing is written.
TEST_F(QsoreplayWindow, WindowRefusesToCloseBeforeTheRun) {
    replay::TForm1 form(dir.path().string());
    form.show();
    form.close();
    EXPECT_TRUE(form.isVisible());
    QTest::keyClick(form.txtCallsign, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(count_rows(log), 0);
}

TEST_F(QsoreplayWindow, EnterRunsTheRestoreAndTheWindowCloses) {
    // Created before the form, so any box the run raises is recorded in seen().
    MessageBoxWatcher boxes;
    replay::TForm1 form(dir.path().string());
    form.show();
    QTest::keyClicks(form.txtCallsign, "k1op");
    // Return in the callsign field starts the restore just as OK does; the window then hides
    // itself, so the test polls with wait_until instead of checking at once.
    QTest::keyClick(form.txtCallsign, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !form.isVisible(); }));
    // After a run AllowClose() is true, unlike the state in which close() is refused.
    EXPECT_TRUE(form.AllowClose());
    EXPECT_TRUE(boxes.seen().empty());
    auto rows = read_rows(log);
    // Rows come in backup order: the first had no operator and takes the typed k1op upper-cased to
    // K1OP, and the second keeps its own W1OP.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Operator], "K1OP");
    EXPECT_EQ(rows[1][Column::Operator], "W1OP");
}

// Each case sets up one kind of log and backup, clicks OK and checks the box shown (or that there
// is none), whether it is an error box, and that a refused log's bytes are unchanged.
TEST_F(QsoreplayWindow, FailuresShowTheirBoxesAndTheWindowCloses) {
    enum class Log { Sound, Text, DamagedIndex, ReadOnly, Pipe };
    struct Case {
        const char* name;
        std::string backup_text;  // empty: no backup file
        Log log;
        std::string expected;     // beginning of the box's text; empty: no box
        bool error_box;
    };
    // One complete record; in the first case it is followed by a field whose length overflows an
    // integer, so a valid record precedes the failure.
    const std::string record = "<call:1>A<time_on:4>1200<eor>";
    const std::vector<Case> cases{
        {"overflowing length", record + "<call:99999999999>x", Log::Sound,
         "Exception occurred.\r\n\r\nClassName: EConvertError\r\nErrorMsg: '99999999999' is not a valid integer value",
         false},
        {"no backup", "", Log::Sound, "", false},
        {"damaged log", record, Log::Text, log + ": file is not a database", true},
        {"damaged index", record, Log::DamagedIndex, log + ": database disk image is malformed", true},
        {"read-only log", record, Log::ReadOnly,
         "Exception occurred.\r\n\r\nClassName: EDBEngineError\r\nErrorMsg: " + log +
             ": attempt to write a readonly database",
         false},
        {"named pipe", record, Log::Pipe, log + ": not a regular file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from nothing, because the previous one may have left a pipe or a
        // read-only file at these paths.
        std::filesystem::remove(log);
        std::filesystem::remove(backup);
        switch (c.log) {
            case Log::Sound: create_log(log); break;
            case Log::Text: write_file(log, "this is not a database, only some text........"); break;
            case Log::DamagedIndex: create_log_with_damaged_index(log); break;
            case Log::ReadOnly:
                create_log(log);
                // Owner read only, so writing fails with the database's read-only message, which
                // is shown in a non-error box.
                std::filesystem::permissions(log, std::filesystem::perms::owner_read);
                break;
            // A named pipe takes the log's place; the ASSERT stops this case if it cannot be made.
            case Log::Pipe: ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); break;
        }
        // A FIFO is not read, because opening one with no writer blocks; its contents are never
        // compared later.
        const std::string before = c.log == Log::Pipe ? "" : read_file(log);
        // An empty backup_text means no backup file exists at all.
        if (!c.backup_text.empty()) write_file(backup, c.backup_text);
        // A fresh watcher and form per case, so boxes from one case cannot count in the next.
        MessageBoxWatcher boxes;
        replay::TForm1 form(dir.path().string());
        form.show();
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        ASSERT_TRUE(wait_until([&] { return !form.isVisible(); }));
        if (c.expected.empty()) {
            EXPECT_TRUE(boxes.seen().empty());
        } else {
            ASSERT_EQ(boxes.seen().size(), 1u);
            // Only the first expected.size() characters of the box are compared; the text may run
            // on past them.
            EXPECT_EQ(boxes.seen()[0].text.substr(0, c.expected.size()), c.expected);
            EXPECT_EQ(boxes.seen()[0].error_box, c.error_box);
        }
        // With a sound log there is one row, even in the overflow case, where the record before
        // the bad length is stored before the box; with no backup there are none.
        if (c.log == Log::Sound) {
            EXPECT_EQ(count_rows(log), c.backup_text.empty() ? 0 : 1);
        } else if (c.log != Log::Pipe) {
            // Every other log except the pipe must be byte for byte what it was before the click.
            EXPECT_EQ(read_file(log), before) << "the refused log was changed";
        }
    }
}

// An ADX file in the place of the backup: the same text as without a
// display, in a message box; nothing is added.
TEST_F(QsoreplayWindow, AdxBackupIsRefusedInABox) {
    // An XML ADX document in the backup's place; its one record would be a complete contact if
    // read, yet no row may appear.
    write_file(backup, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ADX><HEADER></HEADER><RECORDS><RECORD>"
                       "<CALL>K1AB</CALL><TIME_ON>1200</TIME_ON></RECORD></RECORDS></ADX>\r\n");
    MessageBoxWatcher boxes;
    replay::TForm1 form(dir.path().string());
    form.show();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return !form.isVisible(); }));
    ASSERT_EQ(boxes.seen().size(), 1u);
    // The whole text is compared, naming the backup's path and pointing to qsoimport instead; it
    // is shown in a non-error box.
    EXPECT_EQ(boxes.seen()[0].text, backup + " is an ADX (XML) file. qsoreplay restores ADI files only; read an ADX "
                                             "file with qsoimport. Nothing was restored.");
    EXPECT_FALSE(boxes.seen()[0].error_box);
    EXPECT_EQ(count_rows(log), 0);
}

}  // namespace
}  // namespace qso::test
