// The PAGEMILL control: the engine behind the automation interface. Members are
// looked up by name, in any letter case; an unknown member, a value of the wrong
// kind or a misuse (setting NUMPAGES, calling a property) is an AutomationError.
// CONVERT itself never throws: every outcome is its result code.
#pragma once

#include "core/Automation.h"
#include "core/ComponentMembers.h"

#include <functional>
#include <memory>
#include <string>

namespace pagemill {

constexpr const char* kProgId = vbk::member::kProgId;

// Whether progId names this control (letter case ignored).
bool ServesProgId(const char* progId);

// Reads the component's own settings ([PageMill]) from its registration file,
// for the controls made after; "" or a missing file leaves the defaults.
void ReadComponentSettings(const std::string& registrationFile);

// The puts every control accepts whatever their value, as a component library
// declares them (VBK_ACCEPTED_PUTS_SYMBOL): a number member takes anything that
// reads as a number, a text member anything at all.
const char* AcceptedPuts();

// A fresh control; one serves any number of documents, one after another.
// pageDone, when given, is called after every page it extracts, from any thread;
// reading when a page is read by OCR (see Engine::setPageReading).
std::unique_ptr<vbk::Dispatch> CreateControl(std::function<void()> pageDone = {},
                                             std::function<void(int begun)> reading = {});

}  // namespace pagemill
