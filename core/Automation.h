// Late-bound calls on a component: members are looked up by name at each use,
// values are numbers (double) or texts.
#pragma once

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vbk {

// Empty, a number or a text. Numbers always travel as doubles holding the value.
class AutomationValue {
public:
    AutomationValue() = default;
    AutomationValue(double number) : value_(number) {}
    AutomationValue(int number) : value_(static_cast<double>(number)) {}
    AutomationValue(std::string text) : value_(std::move(text)) {}
    AutomationValue(const char* text) : value_(std::string(text)) {}

    bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool isNumber() const { return std::holds_alternative<double>(value_); }
    bool isText() const { return std::holds_alternative<std::string>(value_); }

    // Conversions as an automation client expects them; a text that is not a
    // number, or a number asked for as text, is an automation error.
    double toNumber() const;
    std::string toText() const;

    bool operator==(const AutomationValue&) const = default;

private:
    std::variant<std::monostate, double, std::string> value_;
};

// An unknown member, a refused value or a failure raised by the object.
class AutomationError : public std::runtime_error {
public:
    explicit AutomationError(const std::string& message, int number = 99)
        : std::runtime_error(message), number_(number) {}
    int number() const { return number_; }

private:
    int number_;
};

// The automation interface every component exposes.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual AutomationValue get(const std::string& member) = 0;
    virtual void put(const std::string& member, const AutomationValue& value) = 0;
    virtual AutomationValue call(const std::string& member, const std::vector<AutomationValue>& args = {}) = 0;
};

// Raises the error for a member the object does not have.
[[noreturn]] void throwUnknownMember(const std::string& member);

}  // namespace vbk

// A component library exports this factory (C linkage, looked up by name).
// It returns nullptr when it does not serve the ProgID; the caller owns the object.
#define VBK_COMPONENT_FACTORY_SYMBOL "VbkCreateComponent"
extern "C" {
using VbkCreateComponentFn = vbk::Dispatch* (*)(const char* progId);
}

// A component library may export this too: before its factory is called, it is
// told the registration file that named it, whose own section holds its settings.
#define VBK_REGISTRATION_SYMBOL "VbkSetRegistration"
extern "C" {
using VbkSetRegistrationFn = void (*)(const char* registrationFile);
}

// And this: the puts its component accepts whatever their value, one line
// "MEMBER KINDS" each, KINDS the letters of the kinds of value (E empty, N number,
// D a text that reads as a number, T any other text); nullptr for none. A local
// server holds such puts back from the first (core/LocalServer.h).
#define VBK_ACCEPTED_PUTS_SYMBOL "VbkAcceptedPuts"
extern "C" {
using VbkAcceptedPutsFn = const char* (*)(const char* progId);
}
