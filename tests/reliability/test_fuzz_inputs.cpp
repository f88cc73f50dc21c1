// The fuzz targets' rules, checked in the ordinary build on their seed
// inputs, on every input a fuzzer once failed on (fuzz/regressions/) and on
// the ADIF files of other programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/invariants.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

struct InputSet {
    std::string dir;
    std::string (*check)(std::string_view);
    bool must_hold_files;  // seeds and fixtures are never empty; regressions may be
};

TEST(FuzzInputs, EveryRuleHoldsOnEveryKeptInput) {
    const std::string fuzz = QSO_FUZZ_DIR;
    const std::vector<InputSet> sets = {
        {fuzz + "/seeds/adif_reader", fuzz::check_reader, true},
        {fuzz + "/regressions/adif_reader", fuzz::check_reader, false},
        {std::string(QSO_TEST_DATA_DIR) + "/corpus", fuzz::check_reader, true},
        {fuzz + "/seeds/adx_reader", fuzz::check_adx_reader, true},
        {fuzz + "/regressions/adx_reader", fuzz::check_adx_reader, false},
        {fuzz + "/seeds/record_roundtrip", fuzz::check_record_roundtrip, true},
        {fuzz + "/regressions/record_roundtrip", fuzz::check_record_roundtrip, false},
        {fuzz + "/seeds/paradox_reader", fuzz::check_paradox_reader, true},
        {fuzz + "/regressions/paradox_reader", fuzz::check_paradox_reader, false},
    };
    for (const InputSet& set : sets) {
        std::size_t files = 0;
        for (const auto& e : fs::directory_iterator(set.dir)) {
            if (!e.is_regular_file() || e.path().filename() == "README.md") continue;
            ++files;
            EXPECT_EQ(set.check(read_file(e.path().string())), "") << e.path();
        }
        if (set.must_hold_files) {
            EXPECT_GT(files, 0u) << set.dir;
        }
    }
}

}  // namespace
}  // namespace qso::test
