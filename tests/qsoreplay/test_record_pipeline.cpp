// Reading on a second thread hands the sink exactly what reading on its own
// thread would: every record in order, failures after the records before them.
#include "qsoreplay/record_pipeline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/errors.h"

namespace qso {
namespace {

// Preparing turns each record into its marked text; storing records what it
// got, so a record that skipped preparation, or was prepared twice, shows.
struct Recording final : StagedRecordSink {
    std::vector<std::string> calls;
    std::thread::id store_thread;
    std::vector<std::thread::id> prepare_threads;  // only prepare() touches it
    std::size_t fail_at = SIZE_MAX;
    std::size_t prepared = 0, fail_prepare_at = SIZE_MAX;  // only prepare() touches these
    void prepare(adif::CapturedValues& v, std::string& out) override {
        // A failure after part of the record is written: none of it may
        // reach the storing side.
        out += "partial:";
        if (prepared++ == fail_prepare_at) throw std::runtime_error("unpreparable");
        if (prepare_threads.empty() || prepare_threads.back() != std::this_thread::get_id()) {
            prepare_threads.push_back(std::this_thread::get_id());
        }
        v[Column::Name] += "+";
        out.resize(out.size() - std::string_view("partial:").size());
        out += v[Column::Callsign] + "|" + v[Column::Name];
    }
    void store_prepared(std::string_view prepared_record) override {
        store_thread = std::this_thread::get_id();
        if (calls.size() == fail_at) throw std::runtime_error("refused");
        calls.emplace_back(prepared_record);
    }
};

std::string records(int n, int first = 0) {
    std::string adif;
    for (int i = first; i < first + n; ++i) {
        std::string call = "C" + std::to_string(i);
        adif += "<call:" + std::to_string(call.size()) + ">" + call;
        // Every third record names someone; the others must not inherit it.
        if (i % 3 == 0) adif += "<name:1>n";
        adif += "<eor>\r\n";
    }
    return adif;
}

std::vector<std::string> expected(int n, int first = 0) {
    std::vector<std::string> out;
    for (int i = first; i < first + n; ++i) {
        std::string call = "C";
        call += std::to_string(i);
        call += i % 3 == 0 ? "|n+" : "|+";
        out.push_back(call);
    }
    return out;
}

TEST(RecordPipeline, EveryRecordPreparedOnTheReadingThreadAndStoredInOrderOnTheCallingThread) {
    // Around the ends of the first, growing batches (32, then 64 records) and
    // of a full one.
    constexpr int kFull = static_cast<int>(kRecordsPerBatch);
    for (int n : {0, 1, 31, 32, 33, 95, 96, 97, kFull - 1, kFull, kFull + 1, 30000}) {
        SCOPED_TRACE(n);
        const std::string adif = records(n);
        adif::MemoryByteSource source(adif);
        Recording sink;
        read_records_in_background(source, sink);
        EXPECT_EQ(sink.calls, expected(n));
        if (n) {
            // Stored on the calling thread, prepared on one other thread.
            EXPECT_EQ(sink.store_thread, std::this_thread::get_id());
            ASSERT_EQ(sink.prepare_threads.size(), 1u);
            EXPECT_NE(sink.prepare_threads[0], std::this_thread::get_id());
        }
    }
}

TEST(RecordPipeline, ReaderFailureComesAfterTheRecordsBeforeIt) {
    const std::string adif = records(5000) + "<call:99999999999>x<eor>" + records(10, 5000);
    adif::MemoryByteSource source(adif);
    Recording sink;
    try {
        read_records_in_background(source, sink);
        ADD_FAILURE() << "no failure";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()), "'99999999999' is not a valid integer value");
    }
    EXPECT_EQ(sink.calls, expected(5000));
}

TEST(RecordPipeline, PrepareFailureComesAfterTheRecordsBeforeIt) {
    // Within the first batches and well past them.
    for (std::size_t at : {std::size_t{0}, std::size_t{40}, std::size_t{4000}}) {
        SCOPED_TRACE(at);
        const std::string adif = records(5000);
        adif::MemoryByteSource source(adif);
        Recording sink;
        sink.fail_prepare_at = at;
        try {
            read_records_in_background(source, sink);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "unpreparable");
        }
        EXPECT_EQ(sink.calls, expected(static_cast<int>(at)));
    }
}

TEST(RecordPipeline, SinkFailureStopsTheReading) {
    const std::string adif = records(50000);
    adif::MemoryByteSource source(adif);
    Recording sink;
    sink.fail_at = 3000;
    EXPECT_THROW(read_records_in_background(source, sink), std::runtime_error);
    EXPECT_EQ(sink.calls, expected(3000));
}

}  // namespace
}  // namespace qso
