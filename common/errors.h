// The toolkit's own exceptions. Each carries a class name, shown in the
// exception report beside its message.
#pragma once

#include <stdexcept>
#include <string>

namespace qso {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    virtual const char* class_name() const noexcept { return "Exception"; }
};

#define QSO_DECLARE_ERROR(Name, Base)                                      \
    class Name : public Base {                                             \
    public:                                                                \
        using Base::Base;                                                  \
        const char* class_name() const noexcept override { return #Name; } \
    }

// The table engine (SQLite) failed: its message and the file's path.
QSO_DECLARE_ERROR(EDBEngineError, Error);
// The table has not the expected shape (a column missing, a row refused).
QSO_DECLARE_ERROR(EDatabaseError, Error);
// A text could not be converted to a number.
QSO_DECLARE_ERROR(EConvertError, Error);
// A position outside a list (a column the table does not have).
QSO_DECLARE_ERROR(EListError, Error);
// A file could not be read or written.
QSO_DECLARE_ERROR(EInOutError, Error);
// An ADX file that is not well-formed XML or not ADX at all: the file's
// name, the line and column, and what is wrong there.
QSO_DECLARE_ERROR(AdxFormatError, Error);

#undef QSO_DECLARE_ERROR

}  // namespace qso
