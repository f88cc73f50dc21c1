// The Win32 side of the tools' windows: a fixed-size tool window on the
// button face colour, its controls laid out at the monitor's DPI in the
// forms' small font, centred on its monitor. The two programs' forms derive
// from Form and handle their own messages.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace qso::ui::win32 {

// The system cannot make a window at all (no desktop, as under wine without
// an X display): the program then runs as it does without a display.
class NoWindow : public std::runtime_error {
public:
    NoWindow() : std::runtime_error("no window can be created") {}
};

struct FontDeleter {
    void operator()(HFONT f) const noexcept { ::DeleteObject(f); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// A place in the layout the forms were designed at, 96 dots per inch.
struct Designed {
    int x, y, width, height;
};

class Form {
public:
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    HWND hwnd() const { return hwnd_; }
    // Shows the window (which activates it).
    void show();
    // Whether the window still exists.
    bool open() const { return hwnd_ != nullptr; }

protected:
    // Makes the window (hidden); the caption is `title`.
    Form(std::wstring_view title, int client_width, int client_height);

    // The form's own message handling; `handled` false leaves the message to
    // the default handling.
    virtual LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp, bool& handled) = 0;
    // Creates the controls' fonts and places them at `dpi`; called once the
    // window exists and again when it moves to a monitor of another DPI.
    virtual void lay_out(UINT dpi) = 0;

    // Creates a child control of class `cls`.
    HWND add_control(const wchar_t* cls, std::wstring_view text, DWORD style, DWORD ex_style, int id);

    // The forms' font at `pixel_size` at 96 dpi, scaled to `dpi`.
    static Font form_font(int pixel_size, bool bold, UINT dpi);
    static int scale(int designed, UINT dpi) { return ::MulDiv(designed, static_cast<int>(dpi), 96); }

    // Puts `label` at its designed place, sized to its text in its font,
    // never smaller than designed; then widens and heightens the form so the
    // label keeps the room around it the design left.
    void place_label_and_grow(HWND label, const Designed& designed, UINT dpi);
    static void place(HWND control, const Designed& designed, UINT dpi);
    void centre_on_monitor();

public:
    // Title of the tools' message boxes: the program's name.
    void set_box_title(std::string box_title) { box_title_ = std::move(box_title); }
    void message_box(std::string_view text, bool error);

protected:
    // Lays the form out at its monitor's DPI and centres it there; called at
    // the end of the derived form's constructor.
    void start_layout();
    // The text colour of a label.
    virtual COLORREF label_colour(HWND label) const;

    UINT dpi() const { return dpi_; }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
    void apply_layout(UINT dpi);

    HWND hwnd_ = nullptr;
    int designed_width_;
    int designed_height_;
    int client_width_ = 0;  // at the current DPI, grown to fit
    int client_height_ = 0;
    UINT dpi_ = 96;
    std::string box_title_;
};

}  // namespace qso::ui::win32
