// Where an export's bytes go: a file that is replaced only when the whole
// export is on disk, or standard output. Failures throw EInOutError with a
// message naming the file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qso::exporter {

class ExportTarget {
public:
    virtual ~ExportTarget() = default;
    virtual void write(std::string_view bytes) = 0;
    // Everything is written: put it in place.
    virtual void commit() = 0;
};

// Where FILE's bytes go. A regular file (or none yet) is replaced: a new one
// is written beside it under a short temporary name (".qsoexport-" and six
// letters or digits, so a name of any legal length still has room) and
// renamed over it at commit(); without commit() the temporary file goes and
// an existing FILE stays as it was. A symbolic link keeps pointing where it
// did: what it names is replaced. A read-only file (no write permission bit;
// the read-only attribute on Windows) is refused before anything is written.
// A named pipe or a device is written into as it stands.
std::unique_ptr<ExportTarget> file_target(const std::string& path);

// The log's own file that an export to `path` would write over: the log at
// `table_path`, its backup or the previous backup beside it, found by file
// identity (a hard or symbolic link, another spelling of the path) or, for
// one not there yet, by directory and name (in any ASCII letter case).
// Returns that file's path; nullopt when `path` is none of them.
std::optional<std::string> own_file_at(const std::string& path, const std::string& table_path);

// Standard output ("-"), written as bytes.
std::unique_ptr<ExportTarget> standard_output_target();

}  // namespace qso::exporter
