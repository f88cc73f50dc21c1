// For tests that drive the windows in-process (on the offscreen platform,
// set up by qt_test_main.cpp): a watcher that answers message boxes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QTimer;
class QWidget;

namespace qso::test {

// Answers every message box that opens while it lives, noting its text and
// whether it was the error box.
class MessageBoxWatcher {
public:
    struct Seen {
        std::string text;
        bool error_box;
    };
    MessageBoxWatcher();
    ~MessageBoxWatcher();
    MessageBoxWatcher(const MessageBoxWatcher&) = delete;
    MessageBoxWatcher& operator=(const MessageBoxWatcher&) = delete;

    const std::vector<Seen>& seen() const { return seen_; }

private:
    void poll();
    std::vector<Seen> seen_;
    std::unique_ptr<QTimer> timer_;
};

// Why `label` would not show its whole text inside `form` in the font it
// has: too narrow or too low for the text, or reaching past the form's
// edge. Empty when it shows it whole.
std::string label_cut(const QLabel& label, const QWidget& form);

// A window or control and the size it was designed at.
struct DesignedSize {
    const QWidget* widget;
    int width;
    int height;
};

// Each of `widgets` (named by object name) that is smaller than designed in
// either direction, or whose edge lies past its parent window's: designed
// sizes are a floor, grown where the system's font needs more room. Empty
// when none is.
std::string smaller_than_designed(const std::vector<DesignedSize>& widgets);

// Processes events until `done` holds or `ms` milliseconds pass.
bool wait_until(const std::function<bool()>& done, int ms = 5000);

}  // namespace qso::test
