/*
 * Checks how a caught exception becomes an error number and a message. Each failure is really
 * thrown, kept as an exception_ptr and passed to ErrorNumberFor and ErrorMessageFor, which must
 * agree with the table. A last test reads message texts by number alone.
 */
#include "core/Automation.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

using namespace vbk;

namespace {

// Runs the callable and keeps what it throws, of whatever type, so that the table can hold
// failures as values. A callable that does not throw gives a null pointer.
template <class Thrower>
std::exception_ptr FailureOf(Thrower thrower) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

struct MappingCase {
    const char* name;
    std::exception_ptr failure;
    int number;
    std::string message;
};

TEST(ErrorNumbers, FailuresMapToNumberAndMessage) {
    namespace fs = std::filesystem;
    // System errors are told apart by their code: EACCES gives 70, ENOTDIR 76, ENOSPC 61, and the
    // missing file, thrown by the library itself, 53. An AutomationError and a plain runtime_error
    // keep their own text, with 99 and 51. A thrown int has no text, so it gets 51 and "Internal
    // error".
    const std::vector<MappingCase> cases = {
        {"allocation", FailureOf([] { throw std::bad_alloc(); }), 7, "Out of memory"},
        {"index", FailureOf([] { (void)std::vector<int>().at(3); }), 9, "Subscript/Pointer out of range"},
        {"missing file", FailureOf([] { (void)fs::file_size("/nonexistent/file"); }), 53, "File not found"},
        {"permission", FailureOf([] { throw std::system_error(EACCES, std::generic_category()); }), 70,
         "Permission denied"},
        {"path", FailureOf([] { throw std::system_error(ENOTDIR, std::generic_category()); }), 76, "Path not found"},
        {"disk full", FailureOf([] { throw std::system_error(ENOSPC, std::generic_category()); }), 61, "Disk full"},
        {"automation", FailureOf([] { throw AutomationError("Unknown name: X"); }), 99, "Unknown name: X"},
        {"numbered", FailureOf([] { throw NumberedError(5); }), 5, "Illegal function call"},
        {"described", FailureOf([] { throw std::runtime_error("broken"); }), 51, "broken"},
        {"anything", FailureOf([] { throw 42; }), 51, "Internal error"},
    };
    for (const MappingCase& c : cases) {
        EXPECT_EQ(ErrorNumberFor(c.failure), c.number) << c.name;
        EXPECT_EQ(ErrorMessageFor(c.failure), c.message) << c.name;
    }
}

TEST(ErrorNumbers, MessageTexts) {
    EXPECT_EQ(ErrorMessageText(0), "No Error");
    EXPECT_EQ(ErrorMessageText(75), "Path/file access error");
    // A number without a text gives an empty string and does not throw.
    EXPECT_EQ(ErrorMessageText(100), "");
}

}  // namespace
