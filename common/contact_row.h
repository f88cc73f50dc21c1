// One row of the contact log as text, indexed by column position.
#pragma once

#include <array>
#include <string>

#include "common/contact_fields.h"

namespace qso {

struct ContactRow {
    std::array<std::string, kColumnCount> values;

    std::string& operator[](Column c) { return values[static_cast<std::size_t>(c)]; }
    const std::string& operator[](Column c) const { return values[static_cast<std::size_t>(c)]; }
    bool operator==(const ContactRow&) const = default;
};

}  // namespace qso
