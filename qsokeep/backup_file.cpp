#include "qsokeep/backup_file.h"

#include <cerrno>
#include <random>

#include "common/errors.h"
#include "platform/file_names.h"
#include "platform/file_status.h"

namespace qso {

namespace {

constexpr std::string_view kPartialMarker = ".partial-";
constexpr std::size_t kUniqueChars = 6;

std::string partial_prefix(const std::string& path) { return path + std::string(kPartialMarker); }

// A name for a link that does not exist yet, named like a temporary file of
// `path`, so that remove_stale() finds it if the run is killed.
std::string partial_name(const std::string& path) {
    static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    std::string name = partial_prefix(path);
    for (std::size_t i = 0; i < kUniqueChars; ++i) name += kChars[pick(random)];
    return name;
}

}  // namespace

BackupFile::BackupFile(std::string target_path, std::string previous_path)
    : target_(std::move(target_path)), previous_(std::move(previous_path)), replaced_contacts_(target_) {
    std::string error;
    std::optional<platform::ReplacementFile> file =
        platform::ReplacementFile::create(target_, partial_prefix(target_), error);
    if (file) file_.emplace(std::move(*file));
    if (!file_) throw BackupFileError(target_, "cannot create a file beside it: " + error);
}

BackupFile::~BackupFile() = default;  // the replacement removes its file unless committed

void BackupFile::write(std::string_view bytes) {
    if (!file_->write(bytes)) throw EInOutError("Unable to write " + target_ + ": " + file_->error_text());
}

BackupFile::Replaced BackupFile::commit(std::uint64_t contacts) {
    // The backup holds names and addresses: it keeps the permission bits and
    // owner of the file it replaces (the target of a link, if it is one).
    if (!file_->keep_permissions_of_target()) throw BackupFileError(target_, file_->error_text());
    if (!file_->flush_to_disk() || !file_->finish_writing())
        throw EInOutError("Unable to write " + target_ + ": " + file_->error_text());

    Replaced replaced;
    replaced.contacts = replaced_contacts_.result(contacts);
    if (!replaced.contacts || *replaced.contacts > contacts) {
        // A read-only previous backup is left as it is; the one that would
        // have replaced it then stays where it is, whole.
        if (platform::is_read_only(previous_)) {
            const std::string held = replaced.contacts ? "it holds " + std::to_string(*replaced.contacts) +
                                                             " contacts, more than the " + std::to_string(contacts) +
                                                             " of the new backup,"
                                                       : "it could not be read to count its contacts,";
            throw EInOutError(target_ + " was left as it was: " + held + " and cannot be kept as " + previous_ +
                              ", which is read-only. Make that file writable or move it away, then back up again.");
        }
        replaced.kept = keep_replaced();
    }
    // A link named like the backup is replaced; what it points to stays.
    if (!file_->replace_target()) throw BackupFileError(target_, file_->error_text());
    return replaced;
}

// At every moment one name holds the old backup whole: the target until the
// new file replaces it, and from before then the previous path. The link is
// made under a temporary name and renamed over an older previous backup, so
// that one stays whole until the new one is in place; the directory is synced
// before the new backup may replace the target.
bool BackupFile::keep_replaced() {
    std::string error;
    const auto cannot_keep = [&] {
        return BackupFileError(target_, "cannot keep it as " + previous_ + ": " + error);
    };
    // Holding the old file keeps another run's clean-up from taking the link
    // for a leftover before it is renamed.
    const platform::FileHold hold(target_);

    std::string link_name;
    platform::LinkOutcome outcome = platform::LinkOutcome::name_taken;
    for (int attempt = 0; attempt < 8 && outcome == platform::LinkOutcome::name_taken; ++attempt) {
        link_name = partial_name(previous_);
        outcome = platform::make_hard_link(target_, link_name, error);
    }
    switch (outcome) {
    case platform::LinkOutcome::source_missing:
        return false;  // gone meanwhile: nothing to keep
    case platform::LinkOutcome::made:
        if (!platform::rename_replacing(link_name, previous_, error)) {
            platform::remove_file(link_name);
            throw cannot_keep();
        }
        // When the previous path already named the same file (a run stopped
        // between here and its own rename), rename() leaves both names.
        platform::remove_file(link_name);
        break;
    case platform::LinkOutcome::unsupported:
        // A file system without hard links: the old file moves to the previous
        // path instead, and the target is missing until the new one is
        // renamed into place.
        if (!platform::rename_replacing(target_, previous_, error)) throw cannot_keep();
        break;
    default:
        throw cannot_keep();
    }
    platform::sync_directory_of(previous_);
    return true;
}

void BackupFile::remove_stale(const std::string& path) {
    platform::remove_stale_replacements(partial_prefix(path));
}

std::optional<std::string> BackupFile::refusal(const std::string& target_path) {
    switch (platform::kind_of(target_path)) {
    case platform::EntryKind::none:
        return std::nullopt;
    case platform::EntryKind::directory:
        return platform::errno_text(EISDIR);
    default:
        if (platform::is_read_only(target_path)) return "it is read-only";
        return std::nullopt;
    }
}

}  // namespace qso
