/*
 * Chooses and implements where an export's bytes go. file_target resolves FILE to the file it
 * leads to and picks by the kind of entry there: a named pipe or device gets a StreamTarget that
 * writes in place, while a regular file, or no file yet, gets a ReplacementTarget that writes a
 * temporary file in the same directory and renames it over the target only at commit(). Every
 * failed platform call becomes an EInOutError naming the path as the user typed it. own_file_at
 * reports which of the log's own files, if any, FILE would land on.
 */
#include "qsoexport/export_target.h"

#include <optional>

#include "common/data_paths.h"
#include "common/errors.h"
#include "common/text.h"
#include "platform/file_status.h"
#include "platform/paths.h"
#include "platform/replacement_file.h"
#include "platform/standard_output.h"
#include "platform/stream_file.h"

namespace qso::exporter {

namespace {

// A short fixed name beside the target: a long target name must not push
// the temporary one past the system's longest file name.
constexpr std::string_view kTempName = ".qsoexport-";
// What runs before the short name left: FILE's own name and this.
constexpr std::string_view kOldTempMarker = ".partial-";

// Bytes go only into the temporary ReplacementFile; the target itself is touched only by
// replace_target() at the end of commit(), so a throw anywhere earlier leaves FILE as it was.
class ReplacementTarget : public ExportTarget {
public:
    // `path` as given (for messages), `final_path` the file it leads to.
    ReplacementTarget(std::string path, const std::string& final_path)
        : path_(std::move(path)), file_(create(path_, final_path)) {}

    void write(std::string_view bytes) override {
        if (!file_->write(bytes)) fail("Unable to write ");
    }

    // The order matters: the target's permissions are copied first, then the data is flushed and
    // closed, and the rename comes last. Each check throws before the later steps, so the target
    // is replaced only by a file whose whole contents reached the disk.
    void commit() override {
        if (!file_->keep_permissions_of_target()) fail("Unable to write ");
        if (!file_->flush_to_disk() || !file_->finish_writing()) fail("Unable to write ");
        if (!file_->replace_target()) fail("Unable to replace ");
    }

private:
    // For example, if directory_of gives "/logs/", the prefix is "/logs/.qsoexport-".
    static std::optional<platform::ReplacementFile> create(const std::string& path, const std::string& final_path) {
        const std::string prefix = platform::directory_of(final_path) + std::string(kTempName);
        // What killed runs left beside the file.
        platform::remove_stale_replacements(prefix);
        // For "/logs/out.adi" this also clears "/logs/out.adi.partial-…" files, the naming that
        // was used before the short prefix.
        platform::remove_stale_replacements(final_path + std::string(kOldTempMarker));
        std::string error;
        std::optional<platform::ReplacementFile> file = platform::ReplacementFile::create(final_path, prefix, error);
        if (!file) throw EInOutError("Unable to create " + path + ": " + error);
        return file;
    }

    // Builds messages such as "Unable to write out.adi: " followed by the ReplacementFile's own
    // error text.
    [[noreturn]] void fail(const char* what) const {
        throw EInOutError(what + path_ + ": " + file_->error_text());
    }

    // path_ must be declared before file_: members are initialised in declaration order, and the
    // constructor passes path_ to create().
    std::string path_;
    std::optional<platform::ReplacementFile> file_;
};

// A named pipe or a device: the bytes go straight in.
class StreamTarget : public ExportTarget {
public:
    explicit StreamTarget(std::string path) : path_(std::move(path)), file_(open(path_)) {}

    void write(std::string_view bytes) override {
        std::string error;
        if (!file_->write(bytes, error)) throw EInOutError("Unable to write " + path_ + ": " + error);
    }

    // Nothing was buffered on our side, so closing is the whole commit; a failed close is reported
    // as a failed write.
    void commit() override {
        std::string error;
        if (!file_->close(error)) throw EInOutError("Unable to write " + path_ + ": " + error);
    }

private:
    static std::optional<platform::StreamFile> open(const std::string& path) {
        std::string error;
        std::optional<platform::StreamFile> file = platform::StreamFile::open_existing(path, error);
        if (!file) throw EInOutError("Unable to open " + path + ": " + error);
        return file;
    }

    // Declared before file_ for the same reason as in ReplacementTarget: open() is handed path_.
    std::string path_;
    std::optional<platform::StreamFile> file_;
};

// The name part of `path`, after its last separator.
std::string_view name_of(std::string_view path) {
    // Walks back from the end to the last separator. "a/b/c.adi" gives "c.adi", a path with no
    // separator comes back whole, and a path ending in a separator gives an empty name.
    std::size_t start = path.size();
    while (start > 0 && !platform::is_separator(path[start - 1])) --start;
    return path.substr(start);
}

class StandardOutputTarget : public ExportTarget {
public:
    void write(std::string_view bytes) override {
        std::string error;
        if (!platform::write_standard_output(bytes, error))
            throw EInOutError("Unable to write to standard output: " + error);
    }
    // Each write has already gone straight out, so there is nothing left to put in place.
    void commit() override {}
};

}  // namespace

std::unique_ptr<ExportTarget> file_target(const std::string& path) {
    const std::string final_path = platform::final_path_of(path);
    // Other entry kinds, including no entry at all, take the replacement path.
    switch (platform::kind_of(final_path)) {
    case platform::EntryKind::other:
        return std::make_unique<StreamTarget>(path);
    case platform::EntryKind::regular:
        // On POSIX the rename would replace it, since that needs only the
        // directory: left alone, for root too.
        if (platform::is_read_only(final_path)) throw EInOutError("Unable to open " + path + ": it is read-only");
        break;
    default:
        break;
    }
    return std::make_unique<ReplacementTarget>(path, final_path);
}

// Each of the three names is tested two ways. The first test compares file identity, which catches
// links and other spellings. The second compares the directories by identity and the names in any
// ASCII case, which also catches a name that does not exist yet. A test is skipped when either
// identity is missing.
std::optional<std::string> own_file_at(const std::string& path, const std::string& table_path) {
    const std::string dir = platform::directory_of(table_path);
    const std::optional<platform::FileIdentity> target = platform::identity_of(path);
    const std::string final_path = platform::final_path_of(path);
    const std::optional<platform::FileIdentity> target_dir = platform::identity_of(platform::directory_of(final_path));
    const std::optional<platform::FileIdentity> data_dir = platform::identity_of(dir);
    for (const std::string_view name : {kTableFileName, kBackupFileName, kPreviousBackupFileName}) {
        const std::string own = dir + std::string(name);
        const std::optional<platform::FileIdentity> identity = platform::identity_of(own);
        // The path returned is built from the log's directory, not from FILE's spelling.
        if (target && identity && *target == *identity) return own;
        if (target_dir && data_dir && *target_dir == *data_dir && equals_ignore_ascii_case(name_of(final_path), name))
            return own;
    }
    return std::nullopt;
}

std::unique_ptr<ExportTarget> standard_output_target() { return std::make_unique<StandardOutputTarget>(); }

}  // namespace qso::exporter
