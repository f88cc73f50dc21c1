// A Paradox table file (.DB) and its memo file (.MB), read only: the header,
// the field list, the records along the chain of data blocks, and memo
// values. Written from the public descriptions of the format. Every length,
// offset and block number is checked against the file before it is used;
// anything that does not fit throws EDBEngineError naming the table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paradox/random_access_bytes.h"

namespace qso::paradox {

// Field type codes as stored in the header.
enum FieldType : std::uint8_t {
    kAlpha = 0x01, kDate = 0x02, kShort = 0x03, kLong = 0x04, kCurrency = 0x05,
    kNumber = 0x06, kLogical = 0x09, kMemo = 0x0C, kBlob = 0x0D, kFmtMemo = 0x0E,
    kOle = 0x0F, kGraphic = 0x10, kTime = 0x14, kTimestamp = 0x15, kAutoInc = 0x16,
    kBcd = 0x17, kBytes = 0x18,
};

// The smallest header the fixed fields need.
inline constexpr std::size_t kFixedHeader = 0x58;

// True when `first_bytes` start like the header of a Paradox data table:
// sizes, file type, block size and field count in range and, for a known
// version, field descriptors of known types. A table of an unknown version
// passes, so that it is reported as such.
bool looks_like_table_header(std::string_view first_bytes);

struct Field {
    std::string name;
    std::uint8_t type = 0;
    std::uint8_t size_code = 0;  // the stored size; for BCD the number of decimals
    std::uint32_t offset = 0;    // within the record
    std::uint32_t length = 0;    // bytes in the record
};

// Opens the memo file when the table has memo fields; null when it is missing.
using MemoOpener = std::function<std::unique_ptr<RandomAccessBytes>()>;

class Table {
public:
    // Reads and checks the header. `name` is the path used in messages.
    Table(std::unique_ptr<RandomAccessBytes> db, std::string name, const MemoOpener& open_memo);

    const std::vector<Field>& fields() const { return fields_; }
    std::uint32_t record_size() const { return record_size_; }
    // The DOS code page named in the header (0 when the version has none).
    int code_page() const { return code_page_; }
    const std::string& name() const { return name_; }
    // The rows the header counts, but no more than the file has room for: a
    // bound to size storage by before the rows are read.
    std::uint64_t rows_at_most() const;

    // Calls visit(record bytes, record offset in the file) for every record,
    // block by block along the chain. Throws for a chain that loops or leaves
    // the file, a block that says it holds more than it can, or a record count
    // that differs from the header's.
    void for_each_record(const std::function<void(std::string_view, std::uint64_t)>& visit) const;

    // Calls take(i, record bytes) for each offsets[i], offsets that
    // for_each_record reported, in ascending order. The data blocks are read
    // a run of about kRunBytes at a time, so that many records cost few
    // reads; a run holding none of the records is not read, and the run the
    // last call ended in is not read again when the next call starts in it.
    void records_at(const std::vector<std::uint64_t>& offsets,
                    const std::function<void(std::size_t, std::string_view)>& take) const;
    static constexpr std::size_t kRunBytes = std::size_t{1} << 20;

    // The bytes of a memo (or other blob) field of `record`, into `out`:
    // from the bytes read ahead when they are there, else from the memo file.
    void blob(const Field& field, std::string_view record, std::string& out) const;

    // Reads ahead the memo bytes that the fields numbered `fields` (blob
    // fields) of `records` (whole records end to end, in the order they will
    // be shown) point at, so that blob() on them reads nothing more: the
    // places are sorted by their offset in the memo file and read a run of
    // up to kRunBytes at a time, across gaps of up to kMemoGapBytes, and
    // what the values need of them kept (of a shared block its header, the
    // value's slot and chunks). Takes the records from the first on while
    // what they need comes to at most `budget` bytes, and returns how many
    // it took (at least one, unless there are none; 0 bytes read nothing
    // ahead). What was read ahead before is dropped. A place its
    // pointer does not make sense of, or a read that fails, is left to
    // blob(), which reads and reports it as it always does.
    std::size_t read_memos_ahead(std::string_view records, const std::vector<std::size_t>& fields,
                                 std::size_t budget) const;
    static constexpr std::size_t kMemoGapBytes = std::size_t{16} << 10;

    [[noreturn]] void damaged(const std::string& what) const;

private:
    void read_header();
    void check_memo_header() const;
    // `length` bytes of the memo file at `offset`, read ahead or read now.
    void read_memo(std::uint64_t offset, std::size_t length, std::string& out) const;

    std::unique_ptr<RandomAccessBytes> db_;
    std::unique_ptr<RandomAccessBytes> mb_;
    std::string name_;
    std::uint32_t record_size_ = 0;
    std::uint32_t header_size_ = 0;
    std::uint32_t block_size_ = 0;
    std::uint32_t num_records_ = 0;
    std::uint32_t first_block_ = 0;
    std::uint32_t blocks_in_file_ = 0;
    int version_ = 0;
    int code_page_ = 0;
    std::vector<Field> fields_;
    // Consecutive data blocks, read by for_each_record and records_at (one
    // buffer, so that its memory is taken once); run_start_ is where the
    // run records_at last read starts, kNoRun when run_ holds none of its runs.
    static constexpr std::uint64_t kNoRun = ~std::uint64_t{0};
    mutable std::string run_;
    mutable std::uint64_t run_start_ = kNoRun;
    mutable std::string scratch_;  // memo block headers

    // Memo bytes read ahead: stretches of the memo file in ascending order
    // of their start, each at `at` in ahead_.
    struct AheadPiece {
        std::uint64_t start;
        std::uint64_t end;
        std::size_t at;
    };
    mutable std::vector<AheadPiece> pieces_;
    // A memo value to read ahead: its block, the end of what is read of it
    // (the whole block when shared), its slot (0xFF: a block of its own) and length.
    struct Want {
        std::uint64_t block;
        std::uint64_t end;
        std::uint32_t index;
        std::uint32_t length;
    };
    mutable std::vector<Want> wants_;
    mutable std::unique_ptr<char[]> ahead_run_;  // a run of blocks, what the values need taken from it
    mutable std::unique_ptr<char[]> ahead_;  // left uninitialised: every byte used is read first
    mutable std::size_t ahead_capacity_ = 0;
};

}  // namespace qso::paradox
