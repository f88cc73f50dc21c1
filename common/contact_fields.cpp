#include "common/contact_fields.h"

#include "common/text.h"

namespace qso {

const Field* find_field_by_tag(std::string_view name) noexcept {
    for (const Field& f : kFields) {
        if (f.tag.size() == name.size() && equals_ignore_ascii_case(name, f.tag)) return &f;
    }
    return nullptr;
}

}  // namespace qso
