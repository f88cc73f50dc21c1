// make_pxlib_table ROWS DIR [typed]: writes DIR/Contacts.DB and DIR/Contacts.MB
// with pxlib, a Paradox writer independent of ours, from the rows in ROWS
// (a count, then for each row 22 values, each a 4-byte little-endian length
// and the bytes). With "typed", Date and Time are Date and Time fields
// instead of Alpha. The .MB is padded to a multiple of 4 KiB, as the
// Borland engine leaves it. A test-time tool only: pxlib is never linked
// into the programs.
extern "C" {
#include <paradox.h>
}

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const kNames[22] = {"Date", "Time", "Callsign", "Frequency", "Mode", "Band", "DXCC", "His_RST",
                                "My_RST", "Name", "City", "County", "Grid", "State", "QSL_S", "QSL_R",
                                "Remarks", "Address", "NetName", "Operator", "QSLInfo", "QSLMessage"};
constexpr int kAlphaWidth = 80;
constexpr int kMemoLeader = 1;

std::uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
           static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

long days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const long era = y / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 305;
}

int fail(const char* what) {
    std::fprintf(stderr, "make_pxlib_table: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: make_pxlib_table ROWS DIR [typed]");
    const bool typed = argc > 3 && std::string(argv[3]) == "typed";
    std::ifstream in(argv[1], std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (input.size() < 4) return fail("no rows file");
    const std::string db = std::string(argv[2]) + "/Contacts.DB";
    const std::string mb = std::string(argv[2]) + "/Contacts.MB";

    std::vector<pxfield_t> fields(22);
    std::vector<std::string> names(kNames, kNames + 22);
    int record_size = 0;
    for (int i = 0; i < 22; ++i) {
        fields[i].px_fname = names[static_cast<std::size_t>(i)].data();
        fields[i].px_ftype = pxfAlpha;
        fields[i].px_flen = kAlphaWidth;
        fields[i].px_fdc = 0;
        if (i == 17) fields[i].px_ftype = pxfMemoBLOb, fields[i].px_flen = kMemoLeader + 10;
        if (typed && i < 2) fields[i].px_ftype = i == 0 ? pxfDate : pxfTime, fields[i].px_flen = 4;
        record_size += fields[i].px_flen;
    }
    pxdoc_t* doc = PX_new();
    if (!doc) return fail("PX_new");
    // pxlib takes ownership of the field array.
    auto* owned = static_cast<pxfield_t*>(doc->malloc(doc, 22 * sizeof(pxfield_t), "fields"));
    std::memcpy(owned, fields.data(), 22 * sizeof(pxfield_t));
    for (int i = 0; i < 22; ++i) {
        owned[i].px_fname = static_cast<char*>(doc->malloc(doc, names[static_cast<std::size_t>(i)].size() + 1, "name"));
        std::strcpy(owned[i].px_fname, names[static_cast<std::size_t>(i)].c_str());
    }
    if (PX_create_file(doc, owned, 22, db.c_str(), pxfFileTypNonIndexDB) < 0) return fail("PX_create_file");
    if (PX_set_blob_file(doc, mb.c_str()) < 0) return fail("PX_set_blob_file");

    std::vector<char> record(static_cast<std::size_t>(record_size));
    const std::uint32_t rows = u32(input, 0);
    std::size_t at = 4;
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::fill(record.begin(), record.end(), 0);
        int offset = 0;
        for (int i = 0; i < 22; ++i) {
            const std::uint32_t len = u32(input, at);
            std::string value = input.substr(at + 4, len);
            at += 4 + len;
            char* data = record.data() + offset;
            offset += owned[i].px_flen;
            if (value.empty()) continue;  // blank
            if (owned[i].px_ftype == pxfDate) {
                PX_put_data_long(doc, data, 4, static_cast<int>(days_from_civil(std::stoi(value.substr(0, 4)),
                                                                                  std::stoi(value.substr(5, 2)),
                                                                                  std::stoi(value.substr(8, 2)))));
            } else if (owned[i].px_ftype == pxfTime) {
                PX_put_data_long(doc, data, 4, ((std::stoi(value.substr(0, 2)) * 60 + std::stoi(value.substr(3, 2))) * 60 +
                                                std::stoi(value.substr(6, 2))) * 1000);
            } else if (owned[i].px_ftype == pxfMemoBLOb) {
                PX_put_data_blob(doc, data, owned[i].px_flen, value.data(), static_cast<int>(value.size()));
            } else {
                PX_put_data_alpha(doc, data, owned[i].px_flen, value.data());
            }
        }
        if (PX_put_record(doc, record.data()) < 0) return fail("PX_put_record");
    }
    PX_close(doc);
    PX_delete(doc);

    // The Borland engine keeps the memo file a whole number of 4 KiB blocks.
    std::error_code ec;
    const auto size = std::filesystem::file_size(mb, ec);
    if (!ec && size % 4096 != 0) std::filesystem::resize_file(mb, (size / 4096 + 1) * 4096, ec);
    return ec ? fail("cannot pad the memo file") : 0;
}
