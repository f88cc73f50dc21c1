#include "adif/adx_reader.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "adif/field_name_table.h"
#include "adif/field_table.h"
#include "common/errors.h"
#include "common/text.h"

namespace qso::adif {
namespace {

// Blocks as large as the ADI reader's: the source is called rarely, and the
// parser keeps only what it has not finished of a block. Each block is
// filled before the parser sees it, so how the source hands out its bytes
// changes nothing: expat's guess at the encoding from the first bytes ("\t\0"
// is UTF-16) does depend on how many it is given at once.
constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

constexpr std::string_view kIntlSuffix = "_INTL";

// The bit of a slot among the ones an _INTL field has filled: the column's
// position, and one past the columns for the submode.
constexpr std::uint32_t slot_bit(int column) {
    return std::uint32_t{1} << static_cast<unsigned>(column < 0 ? kColumnCount : column);
}
static_assert(kColumnCount < 32);

// The name code of a field name (field_name_table.h), -1 when it has none.
// The table reads whole words at the name, so the name is copied into room
// that is long enough.
int field_code(std::string_view name) {
    if (name.empty() || name.size() > kLongestFieldName) return -1;
    char padded[kLongestFieldName + 8] = {};
    std::memcpy(padded, name.data(), name.size());
    return kFieldNames.find_any(padded, name.size());
}

bool is_named(const XML_Char* name, std::string_view want) { return equals_ignore_ascii_case(name, want); }

// The value of the attribute `want` (any letter case), empty when absent.
std::string_view attribute(const XML_Char** atts, std::string_view want) {
    for (; atts[0] != nullptr; atts += 2) {
        if (is_named(atts[0], want)) return atts[1];
    }
    return {};
}

struct ParserFree {
    void operator()(XML_Parser p) const noexcept { XML_ParserFree(p); }
};
using ParserHandle = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

}  // namespace

class AdxReader::Impl {
public:
    Impl(ByteSource& source, RecordSink& sink, std::string display_name)
        : source_(source), sink_(sink), display_name_(std::move(display_name)), parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) throw std::bad_alloc();
        XML_Parser p = parser_.get();
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &Impl::on_start, &Impl::on_end);
        XML_SetCharacterDataHandler(p, &Impl::on_text);
        // No DTD at all: its entities could expand beyond any bound or name
        // other files. Parameter entities are never read either way.
        XML_SetStartDoctypeDeclHandler(p, &Impl::on_doctype);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    void read_all() {
        if (finished_) return;
        XML_Parser p = parser_.get();
        for (;;) {
            void* buf = XML_GetBuffer(p, static_cast<int>(kBlockBytes));
            if (buf == nullptr) throw_parse_error();
            std::size_t n = 0;
            bool last = false;
            while (n < kBlockBytes && !last) {
                const std::size_t got = source_.read(static_cast<char*>(buf) + n, kBlockBytes - n);
                stats_.bytes += got;
                n += got;
                last = got == 0;
            }
            const XML_Status status = XML_ParseBuffer(p, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
            if (pending_) {
                finished_ = true;
                std::rethrow_exception(std::exchange(pending_, nullptr));
            }
            if (status != XML_STATUS_OK) {
                finished_ = true;
                throw_parse_error();
            }
            if (last) break;
        }
        finished_ = true;
    }

    ReaderStats stats_;

private:
    // Where the element being read stands.
    enum class Place : std::uint8_t { BeforeRoot, Adx, Records, Record, Field, AfterRoot };
    // What the field being read becomes at its end.
    enum class FieldUse : std::uint8_t { Slot, Other };

    static Impl& self(void* user) { return *static_cast<Impl*>(user); }

    // Runs a handler's work; an exception does not cross the parser's C code
    // but stops it and is thrown again once the parser has returned.
    template <class Work>
    void guarded(Work&& work) {
        if (pending_) return;  // the parser may call a handler or two after a stop
        try {
            work();
        } catch (...) {
            pending_ = std::current_exception();
            XML_StopParser(parser_.get(), XML_FALSE);
        }
    }

    static void on_start(void* user, const XML_Char* name, const XML_Char** atts) {
        Impl& r = self(user);
        r.guarded([&] { r.start_element(name, atts); });
    }
    static void on_end(void* user, const XML_Char* /*name*/) {
        Impl& r = self(user);
        r.guarded([&] { r.end_element(); });
    }
    static void on_text(void* user, const XML_Char* s, int len) {
        Impl& r = self(user);
        if (r.place_ != Place::Field || r.skip_from_ >= 0) return;
        r.guarded([&] { r.add_text(s, static_cast<std::size_t>(len)); });
    }
    static void on_doctype(void* user, const XML_Char* /*name*/, const XML_Char* /*sysid*/,
                           const XML_Char* /*pubid*/, int /*has_internal_subset*/) {
        Impl& r = self(user);
        r.guarded([&] { r.fail("a DOCTYPE is not allowed in an ADX file"); });
    }

    void start_element(const XML_Char* name, const XML_Char** atts) {
        const int depth = depth_++;
        if (skip_from_ >= 0) return;
        switch (place_) {
        case Place::BeforeRoot:
            if (!is_named(name, "ADX")) {
                fail(std::string("not an ADX file: its root element is <") + name + ">, not <ADX>");
            }
            place_ = Place::Adx;
            break;
        case Place::Adx:
            if (is_named(name, "RECORDS")) {
                place_ = Place::Records;
            } else {
                skip_from_ = depth;  // the HEADER, or an element ADX does not have
            }
            break;
        case Place::Records:
            if (is_named(name, "RECORD")) {
                place_ = Place::Record;
            } else {
                skip_from_ = depth;
            }
            break;
        case Place::Record:
            begin_field(name, atts);
            place_ = Place::Field;
            break;
        case Place::Field:
            fail("element <" + std::string(name) + "> inside the field <" + field_element_ +
                 ">: an ADX field holds text only");
        case Place::AfterRoot:
            break;  // the parser refuses a second root itself
        }
    }

    void end_element() {
        const int depth = --depth_;
        if (skip_from_ >= 0) {
            if (depth == skip_from_) skip_from_ = -1;
            return;
        }
        switch (place_) {
        case Place::Field:
            end_field();
            place_ = Place::Record;
            break;
        case Place::Record:
            end_record();
            place_ = Place::Records;
            break;
        case Place::Records: place_ = Place::Adx; break;
        case Place::Adx: place_ = Place::AfterRoot; break;
        case Place::BeforeRoot:
        case Place::AfterRoot: break;
        }
    }

    void begin_field(const XML_Char* name, const XML_Char** atts) {
        value_.clear();
        field_element_.assign(name);
        code_ = -1;
        intl_ = false;
        use_ = FieldUse::Other;
        if (is_named(name, "APP")) {
            other_name_.assign("APP_");
            other_name_.append(attribute(atts, "PROGRAMID"));
            other_name_ += '_';
            other_name_.append(attribute(atts, "FIELDNAME"));
            for (char& c : other_name_) c = to_upper_ascii(c);
            code_ = field_code(other_name_);
        } else if (is_named(name, "USERDEF")) {
            const std::string_view user_name = attribute(atts, "FIELDNAME");
            other_name_.assign(user_name.empty() ? std::string_view(name) : user_name);
        } else {
            const std::string_view n(name);
            code_ = field_code(n);
            if (code_ < 0 && n.size() > kIntlSuffix.size() &&
                equals_ignore_ascii_case(n.substr(n.size() - kIntlSuffix.size()), kIntlSuffix)) {
                code_ = field_code(n.substr(0, n.size() - kIntlSuffix.size()));
                intl_ = code_ >= 0;
            }
            if (code_ < 0) other_name_.assign(n);
        }
        if (code_ >= 0) use_ = FieldUse::Slot;
    }

    // XML gives every line end of the file as LF; the log's line break is
    // CR LF. A CR the file wrote as a reference is kept, so CR LF stays.
    void add_text(const char* s, std::size_t n) {
        const char* end = s + n;
        while (s != end) {
            const void* found = std::memchr(s, '\n', static_cast<std::size_t>(end - s));
            if (found == nullptr) {
                value_.append(s, end);
                return;
            }
            const char* lf = static_cast<const char*>(found);
            value_.append(s, lf);
            if (value_.empty() || value_.back() != '\r') value_ += '\r';
            value_ += '\n';
            s = lf + 1;
        }
    }

    void end_field() {
        if (use_ == FieldUse::Other) {
            sink_.other_field(other_name_, value_);
            return;
        }
        const FieldNameCode& c = kFieldNameCodes[static_cast<std::size_t>(code_)];
        const std::uint32_t bit = slot_bit(c.column);
        // An _INTL field wins over the plain ones of its slot, in any order.
        if (!intl_ && (intl_slots_ & bit) != 0) return;
        if (intl_) intl_slots_ |= bit;
        if (c.column < 0) {
            values_.submode.swap(value_);
            return;
        }
        const auto i = static_cast<std::size_t>(c.column);
        values_.slots[i].swap(value_);
        values_.declared_length[i] = static_cast<std::int64_t>(values_.slots[i].size());
        values_.from_app = (values_.from_app & ~bit) | (c.kind == NameKind::App ? bit : 0);
    }

    void end_record() {
        ++stats_.records;
        sink_.store_record(values_);
        values_.clear();
        intl_slots_ = 0;
    }

    std::string position() const {
        XML_Parser p = parser_.get();
        return display_name_ + ": line " + std::to_string(XML_GetCurrentLineNumber(p)) + ", column " +
               std::to_string(XML_GetCurrentColumnNumber(p) + 1) + ": ";
    }

    [[noreturn]] void fail(const std::string& reason) const { throw AdxFormatError(position() + reason); }

    [[noreturn]] void throw_parse_error() const {
        const XML_Error code = XML_GetErrorCode(parser_.get());
        if (code == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
        std::string reason = XML_ErrorString(code);
        if (place_ == Place::BeforeRoot) reason += " (not an ADX file: no <ADX> element)";
        fail(reason);
    }

    ByteSource& source_;
    RecordSink& sink_;
    std::string display_name_;
    ParserHandle parser_;
    std::exception_ptr pending_;
    bool finished_ = false;

    Place place_ = Place::BeforeRoot;
    int depth_ = 0;       // elements open
    int skip_from_ = -1;  // depth of the element whose content is not read; -1: none

    CapturedValues values_;
    std::uint32_t intl_slots_ = 0;  // slot_bit()s filled by an _INTL field in this record
    std::string value_;
    std::string field_element_;  // the field's element name, for messages
    std::string other_name_;     // the name other_field() is given
    int code_ = -1;              // the field's name code, -1: none
    bool intl_ = false;
    FieldUse use_ = FieldUse::Other;
};

AdxReader::AdxReader(ByteSource& source, RecordSink& sink, std::string display_name)
    : impl_(std::make_unique<Impl>(source, sink, std::move(display_name))) {}

AdxReader::~AdxReader() = default;

void AdxReader::read_all() { impl_->read_all(); }

const ReaderStats& AdxReader::stats() const { return impl_->stats_; }

}  // namespace qso::adif
