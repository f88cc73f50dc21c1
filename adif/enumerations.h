// The enumerations of the ADIF 3.1 standard that the export writes: bands,
// modes with their submodes, and the QSL statuses. Enumeration values are
// compared without regard to ASCII letter case, as the standard reads them.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qso::adif {

// The version of the standard the tables below follow (ADIF_VER).
inline constexpr std::string_view kAdifVersion = "3.1.6";

// The band as the standard spells it (lower case, "submm" included), or
// nothing when `band` names no band of the list.
std::optional<std::string_view> standard_band(std::string_view band);

struct ModeAndSubmode {
    std::string_view mode;
    std::string_view submode;  // empty when the text named a mode
};

// `text` as a MODE, or as the SUBMODE it is with its MODE ("USB" gives SSB
// and USB). The log's long names are read as the backup abbreviates them
// (PACKET -> PKT, AMTOR -> TOR, PACTOR1 and PACTOR2 -> PAC, CLOVER -> CLO).
// Nothing when the text is neither; a mode the standard keeps for import
// only is found as the submode that replaced it (C4FM: DIGITALVOICE, C4FM).
std::optional<ModeAndSubmode> standard_mode(std::string_view text);

// The whole lists: every band; every mode (with no submode) and every
// submode with its mode.
std::span<const std::string_view> every_band();
std::vector<ModeAndSubmode> every_mode_and_submode();

// The QSL_SENT (Y, N, R, Q, I) and QSL_RCVD (Y, N, R, I) values, upper case.
// The deprecated QSL_RCVD "V" is not written, so it is none of them.
std::optional<std::string_view> standard_qsl_sent(std::string_view text);
std::optional<std::string_view> standard_qsl_rcvd(std::string_view text);

}  // namespace qso::adif
