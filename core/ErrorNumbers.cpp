/*
 * Turns a caught exception into an error number and a message for the user. Each function rethrows
 * the exception it is given and lets the catch clauses sort it by type, so the order of the
 * clauses decides the outcome. The number is found first, and the message is either the table's
 * text for that number or the exception's own description.
 */
#include "core/ErrorNumbers.h"

#include "core/Automation.h"

#include <map>
#include <new>
#include <system_error>

namespace vbk {

namespace {

const std::map<int, const char*>& MessageTable() {
    // Built on first use, so a NumberedError can look up its text even during static
    // initialisation.
    static const std::map<int, const char*> table = {
        {0, "No Error"},
        {5, "Illegal function call"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript/Pointer out of range"},
        {11, "Division by zero"},
        {24, "Device timeout"},
        {51, "Internal error"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File is open"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {61, "Disk full"},
        {62, "Input past end"},
        {63, "Bad record number"},
        {64, "Bad file name"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {69, "Comm error"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk media error"},
        {74, "Rename across disks"},
        {75, "Path/file access error"},
        {76, "Path not found"},
        {99, "Object error"},
        {241, "Global memory corrupt"},
        {242, "String space corrupt"},
    };
    return table;
}

int NumberForSystemError(const std::error_code& code) {
    // Comparing with std::errc goes through the code's category, so a raw ENOENT from the system
    // matches no_such_file_or_directory and gives 53.
    if (code == std::errc::not_enough_memory) return 7;
    if (code == std::errc::no_such_file_or_directory) return 53;
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::read_only_file_system)
        return 70;
    if (code == std::errc::not_a_directory || code == std::errc::filename_too_long ||
        code == std::errc::too_many_symbolic_link_levels || code == std::errc::is_a_directory)
        return 76;
    // An exhausted disk quota is compared by its errno value and counts as a full disk.
    if (code == std::errc::no_space_on_device || code.value() == EDQUOT) return 61;
    return 51;
}

}  // namespace

std::string ErrorMessageText(int number) {
    auto it = MessageTable().find(number);
    // A number missing from the table, such as 13, gives an empty text.
    return it == MessageTable().end() ? std::string() : std::string(it->second);
}

// The pointer must hold an exception, since rethrowing a null one is undefined.
int ErrorNumberFor(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NumberedError& e) {
        return e.number();
    } catch (const AutomationError& e) {
        return e.number();
    } catch (const std::bad_alloc&) {
        return 7;
    } catch (const std::out_of_range&) {
        return 9;
    } catch (const std::system_error& e) {  // std::filesystem::filesystem_error too
        return NumberForSystemError(e.code());
    } catch (...) {
        return 51;
    }
}

std::string ErrorMessageFor(const std::exception_ptr& failure) {
    const std::string standard = ErrorMessageText(ErrorNumberFor(failure));
    try {
        // The specific types must come before std::exception, or their what() would replace the
        // standard text. A filesystem_error for a missing file therefore reads "File not found",
        // without the path.
        std::rethrow_exception(failure);
    } catch (const AutomationError& e) {
        // Automation errors keep their own words, as numbers like 1223 have no entry in the table.
        return e.what();
    } catch (const NumberedError&) {
        return standard;
    } catch (const std::bad_alloc&) {
        return standard;
    } catch (const std::out_of_range&) {
        return standard;
    } catch (const std::system_error&) {
        return standard;
    } catch (const std::exception& e) {
        // An exception with an empty description falls back to the text for 51.
        return *e.what() ? std::string(e.what()) : standard;
    } catch (...) {
        return standard;
    }
}

}  // namespace vbk
