#include "qsokeep/replaced_backup_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

// The old backup's count as a run uses it: exact whenever the file holds more
// records than the new backup, so tag text in a value never makes an equal
// or smaller file count as the fuller one.
TEST(RecordEndCount, BackgroundCountIsExactAboveTheLimit) {
    test::TempDir dir("eorcount");
    const std::string path = dir.file("old.adi");
    // 4 records, 6 record-end tags: two stand inside exact lengths.
    test::write_file(path, "<call:1>A<comment:5><eor><eor>\r\n<call:1>B<eor>\r\n<call:1>C<comment:4><EOR<eor>\r\n"
                           "<call:1>D<eor>\r\n");
    struct Case {
        std::uint64_t limit;
        bool more_than_limit;
    };
    for (const Case& c : {Case{0, true}, Case{3, true}, Case{4, false}, Case{5, false}, Case{6, false}, Case{100, false}}) {
        SCOPED_TRACE(c.limit);
        BackgroundRecordEndCount count(path);
        const std::optional<std::uint64_t> n = count.result(c.limit);
        ASSERT_TRUE(n.has_value());
        if (c.more_than_limit) {
            EXPECT_EQ(*n, 4u);
        } else {
            EXPECT_LE(*n, c.limit);
        }
    }
    BackgroundRecordEndCount none(dir.file("missing.adi"));
    EXPECT_EQ(none.result(0), std::optional<std::uint64_t>(0));
}

}  // namespace
}  // namespace qso
