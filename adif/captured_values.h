// The values of the record being read: one text per known tag, addressed by
// the column the tag fills. The reader replaces whole slots; the record end
// hands the set to the sink and then empties it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "common/contact_fields.h"

namespace qso::adif {

struct CapturedValues {
    // Indexed by column position: slots[position(Column::Callsign)] holds `call`.
    std::array<std::string, kColumnCount> slots;
    // The declared length of the field last stored into each slot: -1 when its
    // tag had no length digits, 0 when the slot was not set in this record.
    // Lengths beyond the range of int64 are kept as its maximum.
    std::array<std::int64_t, kColumnCount> declared_length{};
    // An export's SUBMODE, which names the mode more exactly than its MODE.
    std::string submode;
    // Bit per column position: the slot's value came from the export's
    // application field for the column (APP_QSOTOOLS_<COLUMN>), which holds
    // the log's own text, not the standard form of it.
    std::uint32_t from_app = 0;

    bool is_from_app(Column c) const { return (from_app >> static_cast<unsigned>(c)) & 1U; }

    std::string& operator[](Column c) { return slots[static_cast<std::size_t>(c)]; }
    const std::string& operator[](Column c) const { return slots[static_cast<std::size_t>(c)]; }

    // Exchanges everything two records hold (texts, lengths, submode, marks): each string's storage
    // moves with it, nothing is copied or allocated.
    void swap(CapturedValues& other) noexcept {
        for (std::size_t i = 0; i < slots.size(); ++i) slots[i].swap(other.slots[i]);
        declared_length.swap(other.declared_length);
        submode.swap(other.submode);
        std::swap(from_app, other.from_app);
    }

    // Empties every slot but keeps its storage, so the next record reuses it.
    void clear() noexcept {
        for (std::string& s : slots) s.clear();
        declared_length.fill(0);
        submode.clear();
        from_app = 0;
    }
};

}  // namespace qso::adif
