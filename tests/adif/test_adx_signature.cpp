// Telling an ADX file from an ADI file by its first bytes.
#include "adif/adx_signature.h"

#include <gtest/gtest.h>

#include <string>

namespace qso {
namespace {

TEST(AdxSignature, TellsAdxFromAdi) {
    struct Case {
        std::string head;
        bool adx;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?>", true},
        {"<?xml", true},
        {"<?XML ", true},
        {"<?xml?>", true},
        {"\xEF\xBB\xBF<?xml", true},
        {"\xEF\xBB\xBF \r\n\t<ADX>", true},
        {"<ADX>", true},
        {"<adx\r\n>", true},
        {"<ADX/>", true},
        {"<ADX", true},
        {"", false},
        {"\xEF\xBB\xBF", false},
        {"   \r\n", false},
        {"<?xm", false},
        {"<?xmlish", false},
        {"<ADXX>", false},
        {"<ADX_NOTE:1>x<eor>", false},
        {"<ADX:1>x<eor>", false},
        {"\xEF\xBB<?xml", false},
        {"\xEF\xBB\xBF\xEF\xBB\xBF<?xml", false},
        {"<call:4>K1AB<eor>", false},
        {"header <?xml\r\n<eoh>", false},
        {"\x0b<?xml", false},
    };
    for (const Case& c : cases) EXPECT_EQ(adif::looks_like_adx(c.head), c.adx) << c.head;
}

// Before "<?xml" or "<ADX", only XML's white space (and one byte order mark
// at the very start) may stand; every other byte value makes it no ADX file.
TEST(AdxSignature, EveryByteBeforeTheSignature) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        for (const std::string sign : {"<?xml ", "<ADX>"}) {
            EXPECT_EQ(adif::looks_like_adx(std::string(1, c) + sign), space) << b;
            EXPECT_EQ(adif::looks_like_adx(std::string(1, c)), false) << b;
            // After the signature anything may follow but a name's own bytes.
            const bool name_goes_on = !(space || c == '>' || c == '/' || c == '?');
            EXPECT_EQ(adif::looks_like_adx(sign.substr(0, sign.size() - 1) + c), !name_goes_on) << sign << b;
        }
    }
}

}  // namespace
}  // namespace qso
