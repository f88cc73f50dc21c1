// One data directory of a run of a real program: a temporary directory with
// the paths of the log and the backup in it, and a way to run a program on
// it. The fixtures of the headless runs derive from this, so each says only
// what its own program needs (its standard input, its arguments).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {

// `Base` is ::testing::Test or a ::testing::TestWithParam<...>.
template <class Base = ::testing::Test>
class DataDirRun : public Base {
protected:
    explicit DataDirRun(const std::string& name) : dir(name) {}

    TempDir dir;
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");

    // `program` (a name in the build's bin/) on `o.args`, or on the data
    // directory when they are empty.
    RunResult run_on_data_dir(const std::string& program, RunOptions o = {}) const {
        if (o.args.empty()) o.args = {dir.path().string()};
        return run(bin(program), o);
    }
};

}  // namespace qso::test
