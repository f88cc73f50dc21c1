// Turns each record the reader hands over into a new row of the log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "adif/adif_reader.h"
#include "common/contact_fields.h"
#include "adif/captured_values.h"
#include "adif/restored_row.h"
#include "log/contact_appender.h"
#include "qsoreplay/record_pipeline.h"

namespace qso {

class RestoredContactStore final : public StagedRecordSink {
public:
    // `operator_callsign` fills the Operator column of records that name none.
    RestoredContactStore(ContactAppender& table, std::string operator_callsign);

    void store_record(adif::CapturedValues& values) override { StoreAdifRecord(values); }

    // Turns the record into a new row of the log, or drops it without a word
    // when it has no callsign or no usable time: prepare(), then
    // store_prepared(), both on the calling thread. The reader's second
    // thread runs the two parts on either side of its hand-over.
    void StoreAdifRecord(adif::CapturedValues& values) { StagedRecordSink::store_record(values); }

    // Turns the captured values into the row's texts, in place (RestoredRow),
    // and appends the row, packed for the log (UncommittedRows::pack()), to
    // `out`. A record the restore does not keep (restore_verdict()) appends
    // nothing: dropped. Uses only the conversion's own buffers, never the
    // table or the counts.
    void prepare(adif::CapturedValues& values, std::string& out) override;

    // Appends the prepared row, or counts it as dropped without a word.
    void store_prepared(std::string_view prepared) override;

    std::uint64_t records() const { return records_; }
    std::uint64_t rows_added() const { return rows_added_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    ContactAppender& table_;
    adif::RestoredRow row_;  // the conversions and the restore's verdict
    std::uint64_t records_ = 0, rows_added_ = 0, dropped_ = 0;
};

}  // namespace qso
