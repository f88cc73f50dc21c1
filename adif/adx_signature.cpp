/*
 * Tells an ADX file from an ADI one by its first bytes: drops a UTF-8 byte order mark and any XML
 * white space, then looks for "<?xml" or "<ADX" as a whole name.
 */
#include "adif/adx_signature.h"

#include "common/text.h"

namespace qso::adif {

namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// `rest` starts with `word` (any letter case) and nothing else of a name
// follows it.
bool starts_with_name(std::string_view rest, std::string_view word) {
    if (rest.size() < word.size() || !equals_ignore_ascii_case(rest.substr(0, word.size()), word)) return false;
    if (rest.size() == word.size()) return true;
    const char next = rest[word.size()];
    // A following '?' also ends the name, so "<?xml?>" matches, while "<ADXFOO" does not.
    return is_xml_space(next) || next == '>' || next == '/' || next == '?';
}

}  // namespace

bool looks_like_adx(std::string_view head) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // A byte order mark counts only at the very start; one after white space is not removed.
    if (head.substr(0, kBom.size()) == kBom) head.remove_prefix(kBom.size());
    std::size_t i = 0;
    while (i < head.size() && is_xml_space(head[i])) ++i;
    head.remove_prefix(i);
    return starts_with_name(head, "<?xml") || starts_with_name(head, "<ADX");
}

}  // namespace qso::adif
