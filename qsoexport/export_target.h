// Where an export's bytes go: a file that is replaced only when the whole
// export is on disk, or standard output. Failures throw EInOutError with a
// message naming the file.
#pragma once

#include <memory>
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

// A new FILE, written beside it under a temporary name and renamed over it
// at commit(); without commit() the temporary file goes and an existing
// FILE stays as it was.
std::unique_ptr<ExportTarget> replacement_target(const std::string& path);

// Standard output ("-"), written as bytes.
std::unique_ptr<ExportTarget> standard_output_target();

}  // namespace qso::exporter
