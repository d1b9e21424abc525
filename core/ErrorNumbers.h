// Error numbers and messages for the standard error box, shared by every routine
// that traps failures.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vbk {

// The message that belongs to an error number; "No Error" for 0, "" when unknown.
std::string ErrorMessageText(int number);

// A failure that carries its own error number (used where a routine fails on purpose).
class NumberedError : public std::runtime_error {
public:
    explicit NumberedError(int number) : std::runtime_error(ErrorMessageText(number)), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// Allocation 7, index 9, file not found 53, permission 70, path 76, disk full 61,
// automation 99 (or the error's own number), anything else 51.
int ErrorNumberFor(const std::exception_ptr& failure);

// The standard text of the number for failures the mapping names; the failure's
// own description for automation errors and other described failures.
std::string ErrorMessageFor(const std::exception_ptr& failure);

}  // namespace vbk
