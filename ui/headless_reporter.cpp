#include "ui/headless_reporter.h"

#include <string>

namespace qso::ui {

void HeadlessReporter::show_failure(std::string_view what, std::string_view why) {
    // A headline that is a sentence ("Unable to open ADIF file.") is
    // followed by the reason; one that ends in a name by a colon first.
    std::string line(what);
    line.append(!what.empty() && what.back() == '.' ? " " : ": ").append(why);
    print(line);
}

void HeadlessReporter::print(std::string_view text) {
    // Message-box texts break lines with CR LF; a terminal wants LF alone.
    std::string line;
    line.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        line.push_back(text[i]);
    }
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace qso::ui
