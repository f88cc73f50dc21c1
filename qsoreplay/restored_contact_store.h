// Turns each record the reader hands over into a new row of the log.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "adif/adif_reader.h"
#include "common/contact_fields.h"
#include "adif/captured_values.h"
#include "log/contact_appender.h"

namespace qso {

class RestoredContactStore final : public RecordSink {
public:
    // `operator_callsign` fills the Operator column of records that name none.
    RestoredContactStore(ContactAppender& table, std::string operator_callsign);

    void store_record(CapturedValues& values) override { StoreAdifRecord(values); }

    // Converts the record and appends it as a row, unless it has no callsign
    // or no usable time, in which case it is dropped without a word.
    void StoreAdifRecord(const CapturedValues& values);

    std::uint64_t records() const { return records_; }
    std::uint64_t rows_added() const { return rows_added_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    ContactAppender& table_;
    std::string operator_callsign_;
    // Reused for every record: the converted texts of the row.
    std::string date_, time_, band_, address_;
    std::array<std::string, kColumnCount> line_breaks_;  // values whose line breaks were restored
    std::uint64_t records_ = 0, rows_added_ = 0, dropped_ = 0;
};

}  // namespace qso
