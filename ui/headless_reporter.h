// The front end of a run without a display: every text a window would show
// goes to standard error.
#pragma once

#include <cstdio>

#include "common/run_view.h"

namespace qso::ui {

class HeadlessReporter final : public RunView {
public:
    explicit HeadlessReporter(std::FILE* out = stderr) : out_(out) {}

    void show_message(std::string_view text) override { print(text); }
    void show_failure(std::string_view what, std::string_view why) override;
    void show_error(std::string_view text) override { print(text); }
    void note(std::string_view text) override { print(text); }
    void close_window() override {}

    void print(std::string_view text);

private:
    std::FILE* out_;
};

}  // namespace qso::ui
