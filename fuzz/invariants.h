// What must hold for any input of the ADIF reader, for any row given to the
// record writer and for any bytes read as a Paradox table. The fuzz targets abort on a broken rule; the regression test
// replays the seeds and every input a fuzzer ever failed on through the same
// checks in the ordinary build.
#pragma once

#include <string>
#include <string_view>

namespace qso::fuzz {

// Reads `input` as a backup file. Returns an empty text when every rule holds,
// else a description of the first rule broken.
std::string check_reader(std::string_view input);

// Reads `input` as an ADX file. Same return convention.
std::string check_adx_reader(std::string_view input);

// Decodes `input` into one contact row, writes its record and reads it back.
// Same return convention.
std::string check_record_roundtrip(std::string_view input);

// Reads `input` as a Paradox Contacts table and its memo file: the first two
// bytes (little-endian) give the length of the table part, the rest is the
// memo file (none when empty). Same return convention.
std::string check_paradox_reader(std::string_view input);

}  // namespace qso::fuzz
