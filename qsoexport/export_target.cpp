#include "qsoexport/export_target.h"

#include <optional>

#include "common/errors.h"
#include "platform/replacement_file.h"
#include "platform/standard_output.h"

namespace qso::exporter {

namespace {

class ReplacementTarget : public ExportTarget {
public:
    explicit ReplacementTarget(std::string path) : path_(std::move(path)), file_(create(path_)) {}

    void write(std::string_view bytes) override {
        if (!file_->write(bytes)) fail("Unable to write ");
    }

    void commit() override {
        if (!file_->keep_permissions_of_target()) fail("Unable to write ");
        if (!file_->flush_to_disk() || !file_->finish_writing()) fail("Unable to write ");
        if (!file_->replace_target()) fail("Unable to replace ");
    }

private:
    static std::optional<platform::ReplacementFile> create(const std::string& path) {
        const std::string prefix = path + ".partial-";
        // What killed runs left beside the file.
        platform::remove_stale_replacements(prefix);
        std::string error;
        std::optional<platform::ReplacementFile> file = platform::ReplacementFile::create(path, prefix, error);
        if (!file) throw EInOutError("Unable to create " + path + ": " + error);
        return file;
    }

    [[noreturn]] void fail(const char* what) const {
        throw EInOutError(what + path_ + ": " + file_->error_text());
    }

    std::string path_;
    std::optional<platform::ReplacementFile> file_;
};

class StandardOutputTarget : public ExportTarget {
public:
    void write(std::string_view bytes) override {
        std::string error;
        if (!platform::write_standard_output(bytes, error))
            throw EInOutError("Unable to write to standard output: " + error);
    }
    void commit() override {}
};

}  // namespace

std::unique_ptr<ExportTarget> replacement_target(const std::string& path) {
    return std::make_unique<ReplacementTarget>(path);
}

std::unique_ptr<ExportTarget> standard_output_target() { return std::make_unique<StandardOutputTarget>(); }

}  // namespace qso::exporter
