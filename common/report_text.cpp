#include "common/report_text.h"

#include "common/errors.h"

namespace qso {

std::string exception_report(std::string_view class_name, std::string_view message) {
    std::string r = "Exception occurred.\r\n\r\nClassName: ";
    r.append(class_name);
    r.append("\r\nErrorMsg: ");
    r.append(message);
    return r;
}

std::string exception_report(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const Error& err) {
        return exception_report(err.class_name(), err.what());
    } catch (const std::bad_alloc&) {
        return exception_report("EOutOfMemory", "Out of memory");
    } catch (const std::exception& err) {
        return exception_report("Exception", err.what());
    } catch (...) {
        return std::string(kUnknownException);
    }
}

std::string unfinished_record_report(std::string_view path, std::uint64_t fields, std::uint64_t file_end) {
    std::string r(path);
    r += " ends inside a record: its last record has ";
    r += std::to_string(fields);
    r += fields == 1 ? " field" : " fields";
    r += " but no end-of-record tag before the end of the file at byte ";
    r += std::to_string(file_end);
    r += ", so it was not restored. Every complete record before it was.";
    return r;
}

std::string error_message(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& err) {
        return err.what();
    } catch (...) {
        return std::string(kUnknownException);
    }
}

}  // namespace qso

namespace qso {

std::string ignored_arguments_warning(std::string_view data_dir, const std::vector<std::string>& ignored) {
    std::string r = "Only the first argument names the data directory (\"";
    r.append(data_dir);
    r += "\"); ignored: ";
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        if (i > 0) r += ", ";
        r += '"';
        r += ignored[i];
        r += '"';
    }
    r += ". Put a directory name with blanks in quotes.";
    return r;
}

}  // namespace qso
