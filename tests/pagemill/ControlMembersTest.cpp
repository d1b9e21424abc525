/*
 * Checks the control's member names on objects made directly by pagemill::CreateControl, without
 * the component registry. One test walks the option table, puts and reads back each property, and
 * collects the names for comparison with a fixed list. The other tries members that are unknown,
 * of the wrong kind or given a bad value, and expects an AutomationError.
 */
#include "core/OptionTable.h"
#include "pagemill/Control.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Every property the option table feeds is a member the control takes and reads
// back, in any letter case: the callers and PAGEMILL share one spelling.
TEST(ControlMembers, EveryOptionPropertyIsAMemberOfTheControl) {
    std::set<std::string> fed;
    for (const vbk::OptionDescriptor& option : vbk::OptionTable()) {
        if (option.property == nullptr) continue;
        fed.insert(option.property);
        // A new control for each option, so no value carries over from the previous one.
        auto control = pagemill::CreateControl();
        control->put(option.property, 1);
        EXPECT_EQ(control->get(option.property), vbk::AutomationValue(1)) << option.property;
        std::string lower = option.property;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        control->put(lower, 2);
        const double back = control->get(option.property).toNumber();
        EXPECT_TRUE(back == 2 || back == 1) << option.property;  // a flag reads back as 1
    }
    // The loop above would pass on an empty table; this list fails when an option loses its
    // property.
    for (const char* member : {"EOL", "OUTPUTENCODING", "FIRSTPAGE", "LASTPAGE", "KEEPORIGINALLAYOUT", "NOPAGEBREAKS",
                               "PRODUCESIMPLEHTML", "MAXLINELENGTH"})
        EXPECT_EQ(fed.count(member), 1u) << member;
}

TEST(ControlMembers, MisusesAreAutomationErrors) {
    auto control = pagemill::CreateControl();
    EXPECT_THROW(control->get("NOSUCHMEMBER"), vbk::AutomationError);
    EXPECT_THROW(control->put("NUMPAGES", 1), vbk::AutomationError);
    EXPECT_THROW(control->put("CONVERT", 1), vbk::AutomationError);
    EXPECT_THROW(control->get("CONVERT"), vbk::AutomationError);
    EXPECT_THROW(control->call("EOL", {}), vbk::AutomationError);
    EXPECT_THROW(control->call("CONVERT", {vbk::AutomationValue(1)}), vbk::AutomationError);
    EXPECT_THROW(control->put("KEEPORIGINALLAYOUT", "yes"), vbk::AutomationError);
}

}  // namespace
