// How captured ADIF values become the text of the log's columns on restore.
#pragma once

#include <string>
#include <string_view>

namespace qso::adif {

// Characters 1-4, "/", 5-6, "/", 7-8 of `qso_date`; pieces past the end of
// the text are cut short or empty, characters after the eighth ignored. An
// empty `qso_date` gives an empty date.
void convert_date(std::string_view qso_date, std::string& out);

// HHMMSS -> HH:MM:SS, HHMM -> HH:MM:00, any other length -> empty text.
void convert_time(std::string_view time_on, std::string& out);

// ASCII capitals to small letters, every other byte unchanged.
void convert_band(std::string_view band, std::string& out);

// A line break that the backup file widened from CR LF to CR CR LF becomes
// CR LF again; every other byte stays. Returns `value` itself when it holds
// no such line break, else the text written into `out`.
std::string_view restore_line_breaks(std::string_view value, std::string& out);

// A value as the reader captures it from a backup file that the writer gave
// it to: each LF went out as CR LF, and the reading leaves out the control
// bytes other than CR and LF (restore_rules.h).
void captured_from_backup(std::string_view written, std::string& out);

// A value as a restore holds it, line breaks restored, once written to a
// backup file and read back: captured_from_backup(), then
// restore_line_breaks(). Returns `written` itself when it holds no control
// byte, else the text written into `out`.
std::string_view restored_from_backup(std::string_view written, std::string& out);

// Line breaks as the backup file brings them back (CR CR LF) become CR LF:
// runs of CR and runs of LF shrink to one, then each CR up to the first one
// that already has its LF gets an LF behind it.
void clean_up_address(std::string_view address, std::string& out);

// The captured operator, or `operator_callsign` when it is empty or blank.
std::string_view choose_operator(std::string_view captured, std::string_view operator_callsign);

// A callsign as typed into the window: control bytes (0-31 and 127) left out,
// a-z become A-Z, at most 15 characters (UTF-8 characters are kept whole).
std::string typed_callsign(std::string_view text);

}  // namespace qso::adif
