/*
 * Reads a Paradox data table (.DB) and, when it has memo or blob fields, its memo file (.MB),
 * checking every structure it uses and throwing EDBEngineError through damaged() at the first
 * inconsistency. The constructor parses the header into the field list. for_each_record() then
 * walks the chain of data blocks and hands each record to the caller with its absolute file
 * offset. records_at() reads records back by those offsets, and blob() decodes a memo field's
 * value. Both record readers share one run buffer (run_, run_start_). read_memos_ahead() fills
 * pieces_ and ahead_ for a batch of records, and read_memo(), which blob() uses, serves its reads
 * from them until the next batch.
 */
#include "paradox/paradox_table.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"

namespace qso::paradox {

namespace {

// Control structures (headers, block headers, memo pointers) are little-endian.
std::uint32_t u8(std::string_view b, std::size_t at) { return static_cast<std::uint8_t>(b[at]); }
// Little-endian: the bytes 0x34, 0x12 give 0x1234.
std::uint32_t u16(std::string_view b, std::size_t at) { return u8(b, at) | (u8(b, at + 1) << 8); }
std::uint32_t u32(std::string_view b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }
// Sign-extends the 16-bit value, so 0xFFFF gives -1; a data block's last-record offset relies on
// this to mark an empty block.
std::int32_t s16(std::string_view b, std::size_t at) {
    const std::uint32_t v = u16(b, at);
    return v >= 0x8000 ? static_cast<std::int32_t>(v) - 0x10000 : static_cast<std::int32_t>(v);
}

// Each data block starts with these bytes; only the next-block number (u16 at 0) and the
// last-record offset (s16 at 4) are read from them.
constexpr std::size_t kBlockHeader = 6;
// Field descriptors start here in headers of version 5 and above, and at kFixedHeader in older
// ones.
constexpr std::size_t kVersion4Header = 0x78;
// Unit of the memo file: block pointers below one unit would point into the file's own header and
// are rejected, and a block's length byte counts in these units.
constexpr std::uint32_t kMemoChunk = 4096;
// The tail of every blob field: a u32 pointer and a u32 length are read from it, and the rest of
// the field before it is the leader.
constexpr std::size_t kBlobMeta = 10;

// Fields whose record part is a leader plus memo pointer rather than the value itself.
bool is_blob_type(std::uint8_t t) {
    return t == kMemo || t == kFmtMemo || t == kBlob || t == kOle || t == kGraphic;
}

}  // namespace

// Reads only bytes inside `b`, so a short or arbitrary buffer just gives false.
bool looks_like_table_header(std::string_view b) {
    if (b.size() < kFixedHeader) return false;
    const std::uint32_t record_size = u16(b, 0);
    const std::uint32_t header_size = u16(b, 2);
    const std::uint32_t file_type = u8(b, 4);
    const std::uint32_t block_code = u8(b, 5);
    const std::uint32_t num_fields = u16(b, 0x21);
    // Block size code 1 to 32 means 1 to 32 KiB blocks, and file types other than 0 and 2 are not
    // data tables.
    if (!(record_size >= 1 && header_size >= kFixedHeader && (file_type == 0 || file_type == 2) &&
          block_code >= 1 && block_code <= 32 && num_fields >= 1 && num_fields <= 255)) {
        return false;
    }
    // For a known version the field descriptors must be there and name field
    // types that exist; a table of an unknown version passes, to be reported
    // as such.
    const std::uint32_t version = u8(b, 0x39);
    // An unknown version returns true so that read_header() can report the version, not a damaged
    // header.
    if (version < 3 || version > 12) return true;
    const std::size_t descriptors = version >= 5 ? kVersion4Header : kFixedHeader;
    // Bounded by both the buffer and the header size, so the loop below never reads past either.
    if (descriptors + 2 * num_fields > std::min<std::size_t>(b.size(), header_size)) return false;
    for (std::uint32_t i = 0; i < num_fields; ++i) {
        const std::uint32_t type = u8(b, descriptors + 2 * i);
        const std::uint32_t size = u8(b, descriptors + 2 * i + 1);
        // A BCD field may have size code 0 because its length is fixed at 17 bytes.
        const bool known = (type >= kAlpha && type <= kNumber) || type == kLogical ||
                           (type >= kMemo && type <= kGraphic) || (type >= kTime && type <= kBytes);
        if (!known || (size == 0 && type != kBcd)) return false;
    }
    return true;
}

// The memo file is opened only when some field needs it; `open_memo` may be empty, which is
// treated like a missing file.
Table::Table(std::unique_ptr<RandomAccessBytes> db, std::string name, const MemoOpener& open_memo)
    : db_(std::move(db)), name_(std::move(name)) {
    read_header();
    const bool has_blobs = std::any_of(fields_.begin(), fields_.end(),
                                       [](const Field& f) { return is_blob_type(f.type); });
    if (has_blobs) {
        mb_ = open_memo ? open_memo() : nullptr;
        if (!mb_) {
            throw EDBEngineError(name_ + ": the memo file (.MB) that belongs to this Paradox table is missing");
        }
        check_memo_header();
    }
}

// Always throws, so callers go on after a failed check only when the check passed.
void Table::damaged(const std::string& what) const {
    throw EDBEngineError(name_ + ": damaged Paradox table: " + what);
}

// Reads the fixed part first to learn the header size, then rereads the whole header into the same
// string.
void Table::read_header() {
    const std::uint64_t file_size = db_->size();
    if (file_size < kFixedHeader) damaged("the header is cut short");
    std::string head;
    db_->read(0, kFixedHeader, head);
    record_size_ = u16(head, 0);
    header_size_ = u16(head, 2);
    if (header_size_ < kFixedHeader) damaged("the header does not describe a Paradox data table");
    // Keeps the second read within the file.
    if (header_size_ > file_size) damaged("the header is longer than the file");
    db_->read(0, header_size_, head);
    if (!looks_like_table_header(head)) damaged("the header does not describe a Paradox data table");

    version_ = static_cast<int>(u8(head, 0x39));
    if (version_ < 3 || version_ > 12) {
        throw EDBEngineError(name_ + ": Paradox table of an unknown version (file version byte " +
                             std::to_string(version_) + "); versions 3 to 7 can be read");
    }
    const bool v4 = version_ >= 5;
    if (v4 && header_size_ < kVersion4Header) damaged("the header is too short for its version");
    const std::uint32_t encryption = v4 ? u32(head, 0x5C) : u32(head, 0x25);
    if (encryption != 0) {
        throw EDBEngineError(name_ +
                             ": the Paradox table is password-protected (encrypted) and cannot be read; "
                             "remove its password in Paradox or the Database Desktop, then back it up");
    }
    // The size code was checked to be 1 to 32, so blocks are 1024 to 32768 bytes.
    block_size_ = u8(head, 5) * 1024u;
    num_records_ = u32(head, 6);
    first_block_ = u16(head, 0x0E);
    code_page_ = v4 ? static_cast<int>(u16(head, 0x6A)) : 0;
    // A record must fit in a block after its 6-byte block header, or no block could hold one.
    if (record_size_ + kBlockHeader > block_size_) damaged("a record is larger than a data block");

    const std::uint32_t n = u16(head, 0x21);
    const std::size_t descriptors = v4 ? kVersion4Header : kFixedHeader;
    // After the field descriptors: the table name pointer, one name pointer
    // per field, then the table name (79 bytes, 261 from Paradox 7 on).
    std::size_t at = descriptors + 2 * n + 4 + 4 * n + (version_ >= 12 ? 261 : 79);
    if (at > header_size_) damaged("the field list does not fit in the header");
    std::uint32_t offset = 0;
    fields_.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        Field f;
        f.type = static_cast<std::uint8_t>(u8(head, descriptors + 2 * i));
        f.size_code = static_cast<std::uint8_t>(u8(head, descriptors + 2 * i + 1));
        // BCD fields take 17 bytes whatever their size code says.
        f.length = f.type == kBcd ? 17u : f.size_code;
        if (f.length == 0) damaged("field " + std::to_string(i + 1) + " has no size");
        if (is_blob_type(f.type) && f.length < kBlobMeta) {
            damaged("memo field " + std::to_string(i + 1) + " is too short for its memo pointer");
        }
        // Fields lie end to end in the record, so each offset is the sum of the lengths before it
        // and the total must equal the record size.
        f.offset = offset;
        offset += f.length;
        // Names are NUL-terminated and follow each other; each must end inside the header.
        const std::size_t end = head.find('\0', at);
        if (end == std::string::npos || end >= header_size_) damaged("the field names run past the header");
        f.name = head.substr(at, end - at);
        at = end + 1;
        fields_.push_back(std::move(f));
    }
    if (offset != record_size_) {
        damaged("the fields take " + std::to_string(offset) + " bytes but a record has " +
                std::to_string(record_size_));
    }
    const std::uint64_t data = file_size - header_size_;
    // Rounds up so a short last block still counts, and caps at 0xFFFF because block numbers are
    // 16 bits; a header of 2048 bytes followed by 5000 data bytes in 2048-byte blocks gives (5000
    // + 2047) / 2048 = 3.
    blocks_in_file_ = static_cast<std::uint32_t>(std::min<std::uint64_t>((data + block_size_ - 1) / block_size_, 0xFFFF));
}

// Only the first byte is checked: a memo file must start with a header block of type 0.
void Table::check_memo_header() const {
    std::string head;
    if (mb_->size() < 3) damaged("the memo file (.MB) is cut short");
    mb_->read(0, 3, head);
    if (u8(head, 0) != 0) damaged("the memo file (.MB) does not start with a memo header");
}

// Records come in chain order, each with its absolute offset in the file, the form records_at()
// takes back.
void Table::for_each_record(const std::function<void(std::string_view, std::uint64_t)>& visit) const {
    if (first_block_ == 0) {
        if (num_records_ != 0) damaged("the header counts rows but names no data block");
        return;
    }
    // Block numbers start at 1, hence the extra slot; a block met twice means the chain loops.
    std::vector<bool> seen(static_cast<std::size_t>(blocks_in_file_) + 1, false);
    std::uint64_t count = 0;
    std::string_view block;
    const std::uint64_t file_size = db_->size();
    // A chain that runs on through the file's next blocks, as most do, is
    // read a run of blocks at a time; a block elsewhere is read on its own.
    // The buffer is records_at's: what it holds is no run of its own after this.
    run_start_ = kNoRun;
    std::string& run = run_;
    run.clear();
    // With an empty buffer the first block always fails the test below and is read.
    std::uint64_t run_start = 0;
    std::uint32_t previous = 0;
    for (std::uint32_t n = first_block_; n != 0;) {
        if (n > blocks_in_file_) damaged("data block " + std::to_string(n) + " lies outside the file");
        if (seen[n]) damaged("the chain of data blocks loops back to block " + std::to_string(n));
        seen[n] = true;
        // Block n lies (n - 1) blocks after the header.
        const std::uint64_t start = header_size_ + std::uint64_t{n - 1} * block_size_;
        // The last block may be cut short by the end of the file.
        const std::uint64_t avail = std::min<std::uint64_t>(block_size_, file_size - start);
        if (avail < kBlockHeader) damaged("data block " + std::to_string(n) + " is cut short");
        if (start < run_start || start + avail > run_start + run.size()) {
            // The first block reads a run too, since previous starts at 0 and blocks are numbered
            // from 1.
            const std::uint64_t want = n == previous + 1 ? std::max<std::uint64_t>(avail, kRunBytes) : avail;
            run_start = file_size;  // until the read below has succeeded
            // Not cleared first: a read of the size the buffer has refills it
            // without zeroing it.
            db_->read(start, static_cast<std::size_t>(std::min<std::uint64_t>(want, file_size - start)), run);
            run_start = start;
        }
        previous = n;
        block = std::string_view(run).substr(static_cast<std::size_t>(start - run_start), static_cast<std::size_t>(avail));
        const std::uint32_t next = u16(block, 0);
        // The offset of the block's last record from its first; a negative value means the block
        // holds no records.
        const std::int32_t last = s16(block, 4);
        if (last >= 0) {
            if (static_cast<std::uint32_t>(last) % record_size_ != 0) {
                damaged("data block " + std::to_string(n) + " ends in the middle of a record");
            }
            // With 100-byte records, a last offset of 200 means records at 0, 100 and 200: 3 of
            // them.
            const std::uint64_t records = static_cast<std::uint32_t>(last) / record_size_ + 1;
            if (kBlockHeader + records * record_size_ > block_size_) {
                damaged("data block " + std::to_string(n) + " says it holds more records than fit in it");
            }
            // Checked apart from the block size so that a file ending inside a block gets its own
            // message.
            if (kBlockHeader + records * record_size_ > avail) {
                damaged("data block " + std::to_string(n) + " is cut short: the file ends inside it");
            }
            for (std::uint64_t i = 0; i < records; ++i) {
                const std::size_t at = kBlockHeader + static_cast<std::size_t>(i) * record_size_;
                visit(block.substr(at, record_size_), start + at);
            }
            count += records;
        }
        n = next;
    }
    // Runs after the whole chain, so the visitor has already seen the rows when a mismatch throws.
    if (count != num_records_) {
        damaged("the header counts " + std::to_string(num_records_) + " rows but the data blocks hold " +
                std::to_string(count));
    }
}

// The header's count, but never more than the file's size could hold, so a wrong count cannot ask
// for more than that.
std::uint64_t Table::rows_at_most() const {
    return std::min<std::uint64_t>(num_records_, db_->size() / std::max<std::uint32_t>(1, record_size_));
}

// Reads aligned runs of blocks_per_run blocks and keeps the last one in run_, so offsets that lie
// close together, as sorted ones do, share one read; `take` gets each record with its index in
// `offsets`.
void Table::records_at(const std::vector<std::uint64_t>& offsets,
                       const std::function<void(std::size_t, std::string_view)>& take) const {
    const std::uint64_t blocks_per_run = std::max<std::uint64_t>(1, kRunBytes / block_size_);
    const std::uint64_t file_size = db_->size();
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::uint64_t offset = offsets[i];
        if (offset < header_size_ + kBlockHeader) damaged("a record lies outside the data blocks");
        // With a 2048-byte header, 1024-byte blocks and, say, 4 blocks a run, offset 7048 is 5000
        // data bytes in: block 4, run 1, starting at 6144, and the record lies 904 bytes into it.
        const std::uint64_t run = (offset - header_size_) / block_size_ / blocks_per_run;
        const std::uint64_t start = header_size_ + run * blocks_per_run * block_size_;
        if (start != run_start_) {
            // If the read throws, run_ may hold a partial run, which must not be taken for the run
            // at start.
            run_start_ = kNoRun;  // until the read below has succeeded
            if (start >= file_size) damaged("a record lies outside the file");
            db_->read(start, static_cast<std::size_t>(std::min<std::uint64_t>(blocks_per_run * block_size_, file_size - start)),
                      run_);
            run_start_ = start;
        }
        const std::uint64_t at = offset - start;
        // The last run of the file may be shorter than a full run.
        if (at + record_size_ > run_.size()) damaged("a record lies outside the file");
        take(i, std::string_view(run_).substr(static_cast<std::size_t>(at), record_size_));
    }
}

// `out` is cleared first, so a zero length leaves it empty.
void Table::blob(const Field& field, std::string_view record, std::string& out) const {
    out.clear();
    const std::size_t leader_length = field.length - kBlobMeta;
    const std::string_view leader = record.substr(field.offset, leader_length);
    const std::string_view meta = record.substr(field.offset + leader_length, kBlobMeta);
    const std::uint32_t pointer = u32(meta, 0);
    const std::uint32_t length = u32(meta, 4);
    if (length == 0) return;
    const std::string where = "the memo of field " + field.name;
    // A null pointer means the value lives wholly in the leader.
    if (pointer == 0) {
        // The whole value fits in the leader and the memo file holds nothing.
        if (length > leader_length) damaged(where + " is longer than its record part but has no place in the memo file");
        out.assign(leader.substr(0, length));
        return;
    }
    if (!mb_) damaged(where + " points into a memo file the table does not use");
    // The low byte is the slot: 0xFF means a block of its own, otherwise a slot in a shared block;
    // pointer 0x3005 names slot 5 of the block at 0x3000.
    const std::uint32_t index = pointer & 0xFFu;
    const std::uint64_t block = pointer & ~std::uint32_t{0xFF};
    const std::uint64_t mb_size = mb_->size();
    // The 12-byte read below must lie within the file.
    if (block < kMemoChunk || block + 12 > mb_size) damaged(where + " points outside the memo file");
    read_memo(block, 12, scratch_);
    const std::uint32_t type = u8(scratch_, 0);
    // The block's length in 4096-byte units.
    const std::uint64_t block_bytes = std::uint64_t{u16(scratch_, 1)} * kMemoChunk;
    if (index == 0xFF) {
        // A block of its own: type 2, then the length, a modification number, the bytes.
        if (type != 2) damaged(where + " points at a memo block of the wrong kind");
        if (u32(scratch_, 3) != length) damaged(where + " has a length that differs from its memo block's");
        // The 9 bytes before the value plus the value must fit in both the block and the file.
        if (9 + std::uint64_t{length} > block_bytes || block + 9 + length > mb_size) {
            damaged(where + " runs past the end of its memo block");
        }
        read_memo(block + 9, length, out);
        return;
    }
    // A shared block: type 3, a 12-byte header, 64 five-byte entries, then
    // the values in 16-byte chunks.
    if (type != 3) damaged(where + " points at a memo block of the wrong kind");
    if (index >= 64) damaged(where + " names a memo slot that does not exist");
    // After the 12-byte header, 5 bytes a slot: slot 5 is at block + 37.
    const std::uint64_t entry_at = block + 12 + 5 * index;
    if (entry_at + 5 > mb_size) damaged(where + " points outside the memo file");
    read_memo(entry_at, 5, scratch_);
    const std::uint32_t first_chunk = u8(scratch_, 0);
    const std::uint32_t chunks = u8(scratch_, 1);
    const std::uint32_t in_last = u8(scratch_, 4);
    if (first_chunk == 0 || chunks == 0 || in_last == 0 || in_last > 16) {
        damaged(where + " points at an empty memo slot");
    }
    // Every chunk but the last holds 16 bytes: 3 chunks with 4 in the last hold 36 bytes.
    const std::uint32_t stored = (chunks - 1) * 16 + in_last;
    if (stored != length) damaged(where + " has a length that differs from its memo slot's");
    // The chunk number counts 16-byte units from the block start, so the value must start after
    // the 332 bytes of header and slots and end within the 4096-byte block.
    const std::uint64_t data_at = std::uint64_t{first_chunk} * 16;
    if (data_at < 12 + 5 * 64 || data_at + length > kMemoChunk || block + data_at + length > mb_size) {
        damaged(where + " runs past the end of its memo block");
    }
    read_memo(block + data_at, length, out);
}

// Served from ahead_ only when the whole range lies inside one piece; a range that spans pieces or
// lies outside them goes to the file.
void Table::read_memo(std::uint64_t offset, std::size_t length, std::string& out) const {
    // The first piece starting after `offset`; the one before it, if any, is the last piece
    // starting at or before it.
    const auto after = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                                        [](std::uint64_t at, const AheadPiece& p) { return at < p.start; });
    if (after != pieces_.begin()) {
        const AheadPiece& p = *(after - 1);
        if (offset + length <= p.end) {
            out.assign(ahead_.get() + p.at + static_cast<std::size_t>(offset - p.start), length);
            return;
        }
    }
    mb_->read(offset, length, out);
}

// Gathers, for as many leading records of `records` as fit in `budget`, the memo bytes blob() will
// read for `fields`, and returns that count of records; earlier pieces are dropped at once, so
// blob() of earlier records then reads the file.
std::size_t Table::read_memos_ahead(std::string_view records, const std::vector<std::size_t>& fields,
                                    std::size_t budget) const {
    pieces_.clear();
    wants_.clear();
    const std::size_t count = records.size() / record_size_;
    // With nothing to read ahead, every record of the batch is covered.
    if (!mb_ || fields.empty()) return count;
    const std::uint64_t mb_size = mb_->size();
    // What each value needs of the memo file: a block of its own its header
    // and bytes; a shared block its header, its slot and its chunks, which
    // the slot tells where they are, so the whole 4 KiB block is read but
    // only those kept. Checked no further than needed to stay within the
    // file; blob() checks the rest.
    std::uint64_t needed = 0;
    std::size_t taken = 0;
    for (; taken < count; ++taken) {
        const std::string_view record = records.substr(taken * record_size_, record_size_);
        const std::size_t before = wants_.size();
        std::uint64_t more = 0;
        for (const std::size_t f : fields) {
            const Field& field = fields_[f];
            const std::string_view meta = record.substr(field.offset + field.length - kBlobMeta, kBlobMeta);
            const std::uint32_t pointer = u32(meta, 0);
            const std::uint32_t length = u32(meta, 4);
            // Inline and empty values need nothing from the memo file.
            if (pointer == 0 || length == 0) continue;
            const std::uint64_t block = pointer & ~std::uint32_t{0xFF};
            const std::uint32_t index = pointer & 0xFFu;
            // Pointers blob() would reject are skipped here; blob() reports them when it reads.
            if (block < kMemoChunk || block + 12 > mb_size || (index != 0xFF && index >= 64)) continue;
            const bool own = index == 0xFF;
            // A block of its own ends after its 9-byte header and value, but at least 12 bytes in
            // because blob() first reads 12; a shared block is read whole. Either way it is cut at
            // the file's end.
            const std::uint64_t end = std::min(block + (own ? std::max<std::uint64_t>(12, 9 + std::uint64_t{length}) : kMemoChunk), mb_size);
            // Bytes copied into ahead_: for a block of its own its whole stretch; for a shared
            // slot its header, its 5-byte slot and at most its value's length.
            const std::uint64_t keeps = own ? end - block : 12 + 5 + std::min<std::uint64_t>(length, kMemoChunk);
            // One value larger than the whole budget is left out, but the record still counts.
            if (keeps > budget) continue;  // left to be read on its own
            wants_.push_back({block, end, index, length});
            more += keeps;
        }
        // A record is taken whole or not at all; a first record that does not fit still counts as
        // taken so the caller moves on, reading its values from the file.
        if (needed + more > budget) {
            wants_.resize(before);
            if (taken == 0) ++taken;  // its values are read one by one
            break;
        }
        needed += more;
    }
    if (wants_.empty()) return taken;

    // Sorting by block, then slot, reads the file forwards and puts wants of one block next to
    // each other, so its header and a shared slot are kept once.
    std::sort(wants_.begin(), wants_.end(), [](const Want& a, const Want& b) {
        return a.block != b.block ? a.block < b.block : a.index < b.index;
    });
    // Grows only: needed bounds every byte keep() and the direct reads copy, so a larger buffer
    // from an earlier batch is reused.
    if (needed > ahead_capacity_) {
        // Freed before allocating, so the old and new buffers are not held at once.
        ahead_.reset();
        ahead_ = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(needed));
        ahead_capacity_ = static_cast<std::size_t>(needed);
    }
    if (!ahead_run_) ahead_run_ = std::make_unique_for_overwrite<char[]>(kRunBytes);
    std::size_t total = 0;
    // Keeps [from, to) of the run that starts at `run_start` in the file.
    const auto keep = [&](std::uint64_t run_start, std::uint64_t from, std::uint64_t to) {
        const std::size_t n = static_cast<std::size_t>(to - from);
        std::memcpy(ahead_.get() + total, ahead_run_.get() + (from - run_start), n);
        pieces_.push_back({from, to, total});
        total += n;
    };
    // Runs of stretches that lie at most kMemoGapBytes apart are read whole,
    // up to kRunBytes, and what the values need taken from them; a stretch
    // longer than that is read straight to its place.
    try {
        for (std::size_t i = 0; i < wants_.size();) {
            const std::uint64_t start = wants_[i].block;
            std::uint64_t end = wants_[i].end;
            std::size_t j = i + 1;
            // A stretch joins the run when it starts within kMemoGapBytes of the run's end and the
            // run still spans at most kRunBytes.
            while (j < wants_.size() && wants_[j].block <= end + kMemoGapBytes && wants_[j].end - start <= kRunBytes) {
                end = std::max(end, wants_[j].end);
                ++j;
            }
            if (end - start > kRunBytes) {
                // A single value in a block of its own, larger than a run.
                mb_->read_into(start, static_cast<std::size_t>(end - start), ahead_.get() + total);
                pieces_.push_back({start, end, total});
                total += static_cast<std::size_t>(end - start);
                i = j;
                continue;
            }
            mb_->read_into(start, static_cast<std::size_t>(end - start), ahead_run_.get());
            for (std::size_t k = i; k < j; ++k) {
                const Want& w = wants_[k];
                // Wants of one block follow each other after the sort, so only the first copies
                // its header, or for a block of its own its stretch.
                const bool same_block = k > i && wants_[k - 1].block == w.block;
                if (w.index == 0xFF) {
                    if (!same_block) keep(start, w.block, w.end);
                    continue;
                }
                if (!same_block) keep(start, w.block, w.block + 12);
                const std::uint64_t slot = w.block + 12 + 5 * std::uint64_t{w.index};
                // A slot cut off by the end of the file is left to blob().
                if (slot + 5 > w.end) continue;
                // Two fields may point at the same slot; it is kept once.
                if (!(same_block && wants_[k - 1].index == w.index)) keep(start, slot, slot + 5);
                // The slot's first byte is the first chunk number, read from the run just read.
                const std::uint64_t data = w.block + std::uint64_t{static_cast<std::uint8_t>(ahead_run_[slot - start])} * 16;
                // A slot that points nowhere sensible is left to blob() to report.
                if (data < w.block + 12 + 5 * 64 || data >= w.end) continue;
                // Capped at the stretch's end, so a value running past its block keeps only what
                // is there and blob() reads the rest from the file to report it.
                keep(start, data, std::min<std::uint64_t>(data + w.length, w.end));
            }
            i = j;
        }
    } catch (const EInOutError&) {
        // The file changed under the reader: each value is read, and its
        // failure reported, at its own row.
        pieces_.clear();
        return taken;
    }
    // Lookups take the last piece starting at or before an offset; pieces
    // that overlap (only in a damaged file) then send a read to the file.
    std::sort(pieces_.begin(), pieces_.end(), [](const AheadPiece& a, const AheadPiece& b) { return a.start < b.start; });
    return taken;
}

}  // namespace qso::paradox
