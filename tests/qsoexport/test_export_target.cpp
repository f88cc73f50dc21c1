// Where qsoexport may write, and how: never over the log or its backup (by
// whatever name), never over a read-only file, a file name of any legal
// length, a named pipe written into and a symbolic link's target replaced,
// and a WAL-mode log in a read-only folder explained.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// The one row that SetUp inserts, as the ADI export writes it. The stored slash date becomes eight
// digits. Tests search for it with find because the header comes first.
const std::string kRecord = "<QSO_DATE:8>20240101<CALL:4>W1AW<EOR>\r\n";

// Runs qsoexport with the data directory and the target FILE. SOURCE_DATE_EPOCH fixes the header's
// timestamp. `unprivileged` is set only by the WAL test, and timeout_seconds bounds how long one
// run may take.
RunResult export_to(const std::string& dir, const std::string& file, bool unprivileged = false) {
    RunOptions o;
    o.args = {dir, file};
    o.env["SOURCE_DATE_EPOCH"] = "1700000000";
    o.unprivileged = unprivileged;
    o.timeout_seconds = 60;
    return run(bin("qsoexport"), o);
}

// Names in `dir` that a run left behind (temporary files).
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // A name containing either marker counts as a temporary file that a run left behind. Every
        // test expects none.
        if (name.find(".partial-") != std::string::npos || name.find(".qsoexport-") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

// Gives each test a fresh directory holding a log of one row and a backup with known text.
class ExportTarget : public ::testing::Test {
protected:
    // `dir` is declared first, so it is built before `log` and `backup`, whose initialisers call
    // dir.file().
    TempDir dir{"export-target"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");
    std::string backup_text = "<call:4>W1AW<eor>\r\n";
    void SetUp() override {
        create_log(log);
        insert_rows(log, {make_row({{Column::Date, "2024/01/01"}, {Column::Callsign, "W1AW"}})});
        write_file(backup, backup_text);
    }
};

// ---- The log and its backup are never the target ------------------------------

struct OwnFile {
    // Names the case, and `name` also becomes the gtest parameter name.
    const char* name;
    // Makes the FILE argument, given the data directory `d` (the test's
    // directory); may make links there or in `other`.
    std::string (*target)(const fs::path& d, const fs::path& other);
    const char* what;  // what the message calls it
};

void PrintTo(const OwnFile& c, std::ostream* os) { *os << c.name; }

// Each entry reaches the log or its backup by another path: extra segments, capitals, a hard link,
// a symbolic link, a linked data directory, or the previous backup. The refusal must therefore go
// by which file it is, not by the spelling given.
const std::vector<OwnFile> kOwnFiles{
    {"TheBackup", [](const fs::path& d, const fs::path&) { return (d / "SysBackup.adi").string(); }, "SysBackup.adi"},
    {"TheBackupSpelledOtherwise",
     [](const fs::path& d, const fs::path&) { return (d / "." / ".." / d.filename() / "SysBackup.adi").string(); },
     "SysBackup.adi"},
    {"TheBackupInCapitals", [](const fs::path& d, const fs::path&) { return (d / "SYSBACKUP.ADI").string(); },
     "SysBackup.adi"},
    {"AHardLinkToTheBackup",
     [](const fs::path& d, const fs::path& other) {
         // A hard link in another directory under another name is the same file, so only its
         // identity shows it is the backup.
         fs::create_hard_link(d / "SysBackup.adi", other / "copy.adi");
         return (other / "copy.adi").string();
     },
     "SysBackup.adi"},
    {"ASymbolicLinkToTheBackup",
     [](const fs::path& d, const fs::path& other) {
         fs::create_symlink(d / "SysBackup.adi", other / "link.adi");
         return (other / "link.adi").string();
     },
     "SysBackup.adi"},
    {"TheDataDirectoryByALink",
     [](const fs::path& d, const fs::path& other) {
         fs::create_directory_symlink(d, other / "data");
         return (other / "data" / "SysBackup.adi").string();
     },
     "SysBackup.adi"},
    {"ThePreviousBackup",
     [](const fs::path& d, const fs::path&) {
         write_file((d / "SysBackup.prev.adi").string(), "<call:4>K1AB<eor>\r\n");
         return (d / "SysBackup.prev.adi").string();
     },
     "SysBackup.prev.adi"},
    {"AHardLinkToTheLog",
     [](const fs::path& d, const fs::path& other) {
         // Named .adx, so the ADX form must be refused as well as ADI.
         fs::create_hard_link(d / "Contacts.DB", other / "log.adx");
         return (other / "log.adx").string();
     },
     "Contacts.DB"},
    {"ASymbolicLinkToTheLog",
     [](const fs::path& d, const fs::path& other) {
         fs::create_symlink(d / "Contacts.DB", other / "log.adi");
         return (other / "log.adi").string();
     },
     "Contacts.DB"},
};

class ExportOwnFiles : public ::testing::TestWithParam<OwnFile> {};

TEST_P(ExportOwnFiles, AreRefusedAndLeftAsTheyWere) {
    const OwnFile& c = GetParam();
    TempDir dir("export-own");
    TempDir other("export-elsewhere");
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    insert_rows(log, {make_row({{Column::Date, "2024/01/01"}, {Column::Callsign, "W1AW"}})});
    const std::string backup_text = "<call:4>W1AW<eor>\r\n";
    write_file(dir.file("SysBackup.adi"), backup_text);
    // The target is made only after the log and backup exist, because hard links need an existing
    // file.
    const std::string target = c.target(dir.path(), other.path());
    const std::string log_bytes = read_file(log);
    // SysBackup.prev.adi exists only in ThePreviousBackup case. An empty `prev` skips its check
    // below.
    const std::string prev = fs::exists(dir.path() / "SysBackup.prev.adi") ? read_file(dir.file("SysBackup.prev.adi")) : "";

    const RunResult r = export_to(dir.path().string(), target);
    // A refused target exits with 2, while a read-only target below exits with 1.
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // The message names the target exactly as it was given, followed by the file it turned out to
    // be (`what`).
    EXPECT_NE(r.err.find("qsoexport: " + target + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("choose another file"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("SysBackup.adi")), backup_text);
    EXPECT_EQ(read_file(log), log_bytes);
    if (!prev.empty()) EXPECT_EQ(read_file(dir.file("SysBackup.prev.adi")), prev);
    EXPECT_TRUE(leftovers(dir.path()).empty());
    EXPECT_TRUE(leftovers(other.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportOwnFiles, ::testing::ValuesIn(kOwnFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A backup of another data directory is just a file to this export.
TEST_F(ExportTarget, AnotherDirectorysBackupIsAnOrdinaryFile) {
    // A file named SysBackup.adi outside the data directory is overwritten like any other, so the
    // refusal is tied to this data directory's own files.
    TempDir other("export-other");
    const std::string file = other.file("SysBackup.adi");
    write_file(file, "old");
    const RunResult r = export_to(dir.path().string(), file);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(read_file(file).find(kRecord), std::string::npos);
}

// ---- A read-only file is left alone -------------------------------------------

TEST_F(ExportTarget, ReadOnlyFileIsLeftAloneAndTheRunFails) {
    // Two sets of rights, neither giving the owner write: owner-read only, and read for everyone.
    for (const fs::perms perms : {fs::perms::owner_read, fs::perms::owner_read | fs::perms::group_read |
                                                             fs::perms::others_read}) {
        const std::string file = dir.file("readonly.adi");
        write_file(file, "keep me");
        fs::permissions(file, perms);
        const RunResult r = export_to(dir.path().string(), file);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(file), "keep me");
        // The file's rights must be unchanged, so the run may not change its mode to get in.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, perms);
        EXPECT_TRUE(leftovers(dir.path()).empty());
        // Restores the rights and removes the file, so the next pass starts with a new file of the
        // same name.
        fs::permissions(file, fs::perms::owner_all);
        fs::remove(file);
    }
}

TEST_F(ExportTarget, ALinkToAReadOnlyFileIsLeftAloneToo) {
    const std::string file = dir.file("readonly.adi");
    write_file(file, "keep me");
    fs::permissions(file, fs::perms::owner_read);
    fs::create_symlink(file, dir.path() / "link.adi");
    // The read-only check follows the link to its target, and the link itself must not be replaced
    // either.
    const RunResult r = export_to(dir.path().string(), dir.file("link.adi"));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(file), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.adi"));
}

// ---- File names of every legal length -----------------------------------------

TEST_F(ExportTarget, NamesUpToTheLongestLegalOneAreWritten) {
    // The whole name is exactly `length` bytes, up to 255, the usual limit for one name on Linux
    // file systems.
    for (std::size_t length = 246; length <= 255; ++length) {
        SCOPED_TRACE(length);
        for (const char* ext : {".adi", ".ADX"}) {
            const std::string name = std::string(length - 4, 'n') + ext;
            const std::string file = dir.file(name);
            // Odd lengths start with an existing file, so both replacing and creating are tried at
            // each extension.
            if (length % 2) write_file(file, "old");  // replaced as well as created
            const RunResult r = export_to(dir.path().string(), file);
            EXPECT_EQ(r.exit_code, 0) << r.err;
            ASSERT_TRUE(fs::exists(file));
            // ext[1] is 'a' only for ".adi". The ADX output is checked for the CALL element
            // instead of the ADI record.
            EXPECT_NE(read_file(file).find(ext[1] == 'a' ? kRecord : "<CALL>W1AW</CALL>"), std::string::npos);
            fs::remove(file);
        }
    }
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

// ---- A named pipe, a symbolic link --------------------------------------------

TEST_F(ExportTarget, ANamedPipeIsWrittenInto) {
    const std::string fifo = dir.file("pipe.adi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open before the run, so the run's open does not
    // wait, and the short export fits into the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const RunResult r = export_to(dir.path().string(), fifo);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string got;
    char buf[4096];
    // Reading stops at 0, once the run has closed its writing end and the pipe is empty, or at -1
    // when nothing is left in non-blocking mode.
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(reader);
    // The whole export must arrive through the pipe, header first.
    EXPECT_EQ(got.substr(0, 14), "ADIF export of") << got;
    EXPECT_NE(got.find(kRecord), std::string::npos) << got;
    struct stat st {};
    // lstat does not follow links, so this proves the pipe itself is still a FIFO, not a file put
    // in its place.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST_F(ExportTarget, ASymbolicLinksTargetIsReplacedAndTheLinkStays) {
    TempDir other("export-linked");
    const std::string real = other.file("real.adi");
    write_file(real, "old export");
    // Owner read and write plus group read. These must survive the replacement (checked below).
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir.path() / "link.adi";
    fs::create_symlink(real, link);
    // A chain of two links, the second relative.
    const fs::path chain = dir.path() / "chain.adi";
    // A relative link target is resolved against the link's own directory, so "chain.adi" leads to
    // link.adi and then to `real`.
    fs::create_symlink("link.adi", chain);
    for (const fs::path& name : {link, chain}) {
        SCOPED_TRACE(name.string());
        // The old text is reset before each pass, so each pass must write the record itself.
        write_file(real, "old export");
        const RunResult r = export_to(dir.path().string(), name.string());
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_symlink(chain));
        // The link still points at the same path, so the target's contents were replaced, not the
        // link.
        EXPECT_EQ(fs::read_symlink(link), fs::path(real));
        EXPECT_NE(read_file(real).find(kRecord), std::string::npos);
        EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_TRUE(leftovers(dir.path()).empty());
        EXPECT_TRUE(leftovers(other.path()).empty());
    }
}

TEST_F(ExportTarget, ALinkToNothingYetGetsItsFileMade) {
    TempDir other("export-linked");
    const fs::path link = dir.path() / "new.adi";
    // The link's target does not exist yet. The run must create it there and keep the link.
    fs::create_symlink(other.path() / "made.adi", link);
    const RunResult r = export_to(dir.path().string(), link.string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_NE(read_file(other.file("made.adi")).find(kRecord), std::string::npos);
}

// ---- A WAL-mode log in a folder this user may not write -------------------------

TEST(ExportWalLog, InAReadOnlyFolderIsExplained) {
    // Only root can chown the files and run the export as another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    TempDir d("export-wal");
    const fs::path folder = d.path() / "log";
    fs::create_directory(folder);
    const std::string log = (folder / "Contacts.DB").string();
    create_log(log);
    insert_rows(log, {make_row({{Column::Date, "2024/01/01"}, {Column::Callsign, "W1AW"}})});
    // Switching to WAL and closing leaves no -wal file (checked next). A reader would then need to
    // create files in the folder.
    exec_sql(log, "PRAGMA journal_mode=WAL");
    ASSERT_FALSE(fs::exists(log + "-wal"));
    TempDir out("export-wal-out");
    // The unprivileged user owns everything, and the folder then gets read and search rights only,
    // so even its owner cannot create files in it.
    for (const std::string& p : {d.path().string(), folder.string(), log, out.path().string()})
        ASSERT_EQ(::chown(p.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string file = out.file("log.adi");
    const RunResult r = export_to(folder.string(), file, true);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // SQLite's own message must not reach the user; the explanation must name WAL and the
    // read-only folder instead.
    EXPECT_EQ(r.err.find("attempt to write a readonly database"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("WAL"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(folder.string() + " is read-only"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file));
    // Gives the owner write again so TempDir can remove the folder.
    fs::permissions(folder, fs::perms::owner_all);
}

}  // namespace
}  // namespace qso::test
