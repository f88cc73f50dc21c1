// What a tool's run needs of its front end: a window, or standard error when
// there is no display. The runs themselves know nothing of either.
#pragma once

#include <string_view>

namespace qso {

class RunView {
public:
    virtual ~RunView() = default;
    // A modal message box with one OK button.
    virtual void show_message(std::string_view text) = 0;
    // A failure told in two parts: `what` is the box's whole text; `why`
    // adds the reason where there is room for it, after `what` on the same
    // line in a run without a display.
    virtual void show_failure(std::string_view what, std::string_view why) {
        (void)why;
        show_message(what);
    }
    // The box that shows an error escaping a run: the error's message alone.
    virtual void show_error(std::string_view text) = 0;
    // An outcome a window passes over in silence (nothing to back up, no
    // backup to restore), but that a run without a display must explain.
    virtual void note(std::string_view text) = 0;
    // Closes the window, which ends the program once the run has returned.
    virtual void close_window() = 0;
};

enum class RunOutcome {
    Completed,  // all rows written, or the whole file read
    Failed,     // stopped early; the user has been told why
};

}  // namespace qso
