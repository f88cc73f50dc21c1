/*
 * Turns free text into the spelling the ADIF enumerations use, by linear case-insensitive search
 * over constant tables. Each result is a view into one of those tables, so it stays valid for the
 * life of the program whatever text was passed in. `standard_mode` searches three tables in a
 * fixed order, and the first match decides whether a submode is returned. The list functions give
 * callers the same tables for building choices.
 */
#include "adif/enumerations.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace qso::adif {

namespace {

// Its order is the order `every_band` returns. A lookup gives back this spelling, so "70CM" yields
// "70cm".
constexpr std::array<std::string_view, 33> kBands{
    "2190m", "630m", "560m", "160m", "80m", "60m", "40m", "30m", "20m", "17m", "15m",
    "12m", "10m", "8m", "6m", "5m", "4m", "2m", "1.25m", "70cm", "33cm", "23cm",
    "13cm", "9cm", "6cm", "3cm", "1.25cm", "6mm", "4mm", "2.5mm", "2mm", "1mm", "submm",
};

// The modes an export may write (the import-only ones are submodes now).
constexpr std::array<std::string_view, 48> kModes{
    "AM", "ARDOP", "ATV", "CHIP", "CLO", "CONTESTI", "CW", "DIGITALVOICE", "DOMINO",
    "DYNAMIC", "FAX", "FM", "FSK", "FSK441", "FT8", "HELL", "ISCAT", "JT4", "JT44",
    "JT65", "JT6M", "JT9", "MFSK", "MSK144", "MT63", "MTONE", "OLIVIA", "OPERA", "PAC",
    "PAX", "PKT", "PSK", "PSK2K", "Q15", "QRA64", "ROS", "RTTY", "RTTYM", "SSB", "SSTV",
    "T10", "THOR", "THRB", "TOR", "V4", "VOI", "WINMOR", "WSPR",
};

// One submode and the MODE it belongs to, so a submode found alone can report its parent too.
struct Submode {
    std::string_view submode;
    std::string_view mode;
};

// Names with spaces or slashes ("VARA HF", "OLIVIA 8/250") are matched whole, length included, so
// "VARA  HF" with two spaces finds nothing.
constexpr Submode kSubmodes[] = {
    {"CHIP128", "CHIP"}, {"CHIP64", "CHIP"},
    {"PCW", "CW"},
    {"C4FM", "DIGITALVOICE"}, {"DMR", "DIGITALVOICE"}, {"DSTAR", "DIGITALVOICE"},
    {"FREEDV", "DIGITALVOICE"}, {"M17", "DIGITALVOICE"},
    {"DOM-M", "DOMINO"}, {"DOM11", "DOMINO"}, {"DOM16", "DOMINO"}, {"DOM22", "DOMINO"},
    {"DOM4", "DOMINO"}, {"DOM44", "DOMINO"}, {"DOM5", "DOMINO"}, {"DOM8", "DOMINO"},
    {"DOM88", "DOMINO"}, {"DOMINOEX", "DOMINO"}, {"DOMINOF", "DOMINO"},
    {"VARA FM 1200", "DYNAMIC"}, {"VARA FM 9600", "DYNAMIC"}, {"VARA HF", "DYNAMIC"},
    {"VARA SATELLITE", "DYNAMIC"},
    {"SCAMP_FAST", "FSK"}, {"SCAMP_SLOW", "FSK"}, {"SCAMP_VSLOW", "FSK"},
    {"FMHELL", "HELL"}, {"FSKH105", "HELL"}, {"FSKH245", "HELL"}, {"FSKHELL", "HELL"},
    {"HELL80", "HELL"}, {"HELLX5", "HELL"}, {"HELLX9", "HELL"}, {"HFSK", "HELL"},
    {"PSKHELL", "HELL"}, {"SLOWHELL", "HELL"},
    {"ISCAT-A", "ISCAT"}, {"ISCAT-B", "ISCAT"},
    {"JT4A", "JT4"}, {"JT4B", "JT4"}, {"JT4C", "JT4"}, {"JT4D", "JT4"}, {"JT4E", "JT4"},
    {"JT4F", "JT4"}, {"JT4G", "JT4"},
    {"JT65A", "JT65"}, {"JT65B", "JT65"}, {"JT65B2", "JT65"}, {"JT65C", "JT65"},
    {"JT65C2", "JT65"},
    {"JT9A", "JT9"}, {"JT9B", "JT9"}, {"JT9C", "JT9"}, {"JT9D", "JT9"}, {"JT9E", "JT9"},
    {"JT9E FAST", "JT9"}, {"JT9F", "JT9"}, {"JT9F FAST", "JT9"}, {"JT9G", "JT9"},
    {"JT9G FAST", "JT9"}, {"JT9H", "JT9"}, {"JT9H FAST", "JT9"},
    {"FSQCALL", "MFSK"}, {"FST4", "MFSK"}, {"FST4W", "MFSK"}, {"FT4", "MFSK"}, {"JS8", "MFSK"},
    {"JTMS", "MFSK"}, {"MFSK11", "MFSK"}, {"MFSK128", "MFSK"}, {"MFSK128L", "MFSK"},
    {"MFSK16", "MFSK"}, {"MFSK22", "MFSK"}, {"MFSK31", "MFSK"}, {"MFSK32", "MFSK"},
    {"MFSK4", "MFSK"}, {"MFSK64", "MFSK"}, {"MFSK64L", "MFSK"}, {"MFSK8", "MFSK"},
    {"Q65", "MFSK"},
    {"SCAMP_OO", "MTONE"}, {"SCAMP_OO_SLW", "MTONE"},
    {"OLIVIA 16/1000", "OLIVIA"}, {"OLIVIA 16/500", "OLIVIA"}, {"OLIVIA 32/1000", "OLIVIA"},
    {"OLIVIA 4/125", "OLIVIA"}, {"OLIVIA 4/250", "OLIVIA"}, {"OLIVIA 8/250", "OLIVIA"},
    {"OLIVIA 8/500", "OLIVIA"},
    {"OPERA-BEACON", "OPERA"}, {"OPERA-QSO", "OPERA"},
    {"PAC2", "PAC"}, {"PAC3", "PAC"}, {"PAC4", "PAC"},
    {"PAX2", "PAX"},
    {"8PSK1000", "PSK"}, {"8PSK1000F", "PSK"}, {"8PSK1200F", "PSK"}, {"8PSK125", "PSK"},
    {"8PSK125F", "PSK"}, {"8PSK125FL", "PSK"}, {"8PSK250", "PSK"}, {"8PSK250F", "PSK"},
    {"8PSK250FL", "PSK"}, {"8PSK500", "PSK"}, {"8PSK500F", "PSK"}, {"FSK31", "PSK"},
    {"PSK10", "PSK"}, {"PSK1000", "PSK"}, {"PSK1000RC2", "PSK"}, {"PSK125", "PSK"},
    {"PSK125RC10", "PSK"}, {"PSK125RC12", "PSK"}, {"PSK125RC16", "PSK"}, {"PSK125RC4", "PSK"},
    {"PSK125RC5", "PSK"}, {"PSK250", "PSK"}, {"PSK250RC2", "PSK"}, {"PSK250RC3", "PSK"},
    {"PSK250RC5", "PSK"}, {"PSK250RC6", "PSK"}, {"PSK250RC7", "PSK"}, {"PSK31", "PSK"},
    {"PSK500", "PSK"}, {"PSK500RC2", "PSK"}, {"PSK500RC3", "PSK"}, {"PSK500RC4", "PSK"},
    {"PSK63", "PSK"}, {"PSK63F", "PSK"}, {"PSK63RC10", "PSK"}, {"PSK63RC20", "PSK"},
    {"PSK63RC32", "PSK"}, {"PSK63RC4", "PSK"}, {"PSK63RC5", "PSK"}, {"PSK800RC2", "PSK"},
    {"PSKAM10", "PSK"}, {"PSKAM31", "PSK"}, {"PSKAM50", "PSK"}, {"PSKFEC31", "PSK"},
    {"QPSK125", "PSK"}, {"QPSK250", "PSK"}, {"QPSK31", "PSK"}, {"QPSK500", "PSK"},
    {"QPSK63", "PSK"}, {"SIM31", "PSK"},
    {"QRA64A", "QRA64"}, {"QRA64B", "QRA64"}, {"QRA64C", "QRA64"}, {"QRA64D", "QRA64"},
    {"QRA64E", "QRA64"},
    {"ROS-EME", "ROS"}, {"ROS-HF", "ROS"}, {"ROS-MF", "ROS"},
    {"ASCI", "RTTY"},
    {"LSB", "SSB"}, {"USB", "SSB"},
    {"THOR-M", "THOR"}, {"THOR100", "THOR"}, {"THOR11", "THOR"}, {"THOR16", "THOR"},
    {"THOR22", "THOR"}, {"THOR25X4", "THOR"}, {"THOR4", "THOR"}, {"THOR5", "THOR"},
    {"THOR50X1", "THOR"}, {"THOR50X2", "THOR"}, {"THOR8", "THOR"},
    {"THRBX", "THRB"}, {"THRBX1", "THRB"}, {"THRBX2", "THRB"}, {"THRBX4", "THRB"},
    {"THROB1", "THRB"}, {"THROB2", "THRB"}, {"THROB4", "THRB"},
    {"AMTORFEC", "TOR"}, {"GTOR", "TOR"}, {"NAVTEX", "TOR"}, {"SITORB", "TOR"},
};

// The long names of the log, abbreviated as the backup abbreviates them.
struct LegacyMode {
    // The text as the log stores it, matched ignoring case.
    std::string_view stored;
    // The mode this stored text maps to; it has no submode.
    std::string_view mode;
};
// Searched before the mode tables, so for example "Packet" gives PKT with an empty submode.
constexpr LegacyMode kLegacyModes[] = {
    {"PACKET", "PKT"}, {"AMTOR", "TOR"}, {"PACTOR1", "PAC"}, {"PACTOR2", "PAC"}, {"CLOVER", "CLO"},
};

// Returns the first entry whose `key` equals `text` ignoring ASCII case, or the range's end when
// none does. `key` picks the string to compare from an entry, so one search serves plain arrays
// and struct tables alike.
template <typename Range, typename Key>
auto find_ignoring_case(const Range& range, std::string_view text, Key key) {
    return std::find_if(std::begin(range), std::end(range),
                        [&](const auto& entry) {
                            // Most entries differ in length: that test is inline.
                            const std::string_view k = key(entry);
                            // Comparing lengths first skips the case-folding compare for most
                            // entries.
                            return k.size() == text.size() && equals_ignore_ascii_case(k, text);
                        });
}

// The QSL_SENT values, upper case; a lookup returns these spellings.
constexpr std::string_view kQslSent[] = {"Y", "N", "R", "Q", "I"};
// The same without "Q", so "q" is rejected as a received status.
constexpr std::string_view kQslRcvd[] = {"Y", "N", "R", "I"};

// Lookup for the small plain-string arrays: "y" gives "Y", anything not listed gives nothing.
template <std::size_t N>
std::optional<std::string_view> one_of(const std::string_view (&values)[N], std::string_view text) {
    auto it = find_ignoring_case(values, text, [](std::string_view v) { return v; });
    if (it == std::end(values)) return std::nullopt;
    return *it;
}

}  // namespace

// Returns the table's entry, not `band`, so the result never refers to the caller's text.
std::optional<std::string_view> standard_band(std::string_view band) {
    auto it = find_ignoring_case(kBands, band, [](std::string_view b) { return b; });
    if (it == kBands.end()) return std::nullopt;
    return *it;
}

// "usb" misses the legacy and mode tables, then finds {"USB", "SSB"} and returns mode SSB with
// submode USB. "pactor2" stops at the legacy table with PAC and no submode. Empty text matches no
// entry.
std::optional<ModeAndSubmode> standard_mode(std::string_view text) {
    auto legacy = find_ignoring_case(kLegacyModes, text, [](const LegacyMode& m) { return m.stored; });
    if (legacy != std::end(kLegacyModes)) return ModeAndSubmode{legacy->mode, {}};
    auto mode = find_ignoring_case(kModes, text, [](std::string_view m) { return m; });
    if (mode != kModes.end()) return ModeAndSubmode{*mode, {}};
    auto sub = find_ignoring_case(kSubmodes, text, [](const Submode& s) { return s.submode; });
    if (sub != std::end(kSubmodes)) return ModeAndSubmode{sub->mode, sub->submode};
    return std::nullopt;
}

// A view over the static array; nothing is allocated.
std::span<const std::string_view> every_band() { return kBands; }

// Builds a new vector on each call: the 48 modes with empty submodes first, then each submode with
// its parent mode.
std::vector<ModeAndSubmode> every_mode_and_submode() {
    std::vector<ModeAndSubmode> all;
    for (std::string_view m : kModes) all.push_back({m, {}});
    for (const Submode& s : kSubmodes) all.push_back({s.mode, s.submode});
    return all;
}

// Returns the upper-case value from `kQslSent`, or nothing.
std::optional<std::string_view> standard_qsl_sent(std::string_view text) { return one_of(kQslSent, text); }
// Returns the upper-case value from `kQslRcvd`, or nothing; "V" and "Q" are not in it.
std::optional<std::string_view> standard_qsl_rcvd(std::string_view text) { return one_of(kQslRcvd, text); }

}  // namespace qso::adif
