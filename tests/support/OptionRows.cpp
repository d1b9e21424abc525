/*
 * Walks the option and settings tables and turns their rows into values to compare with: property
 * names, log lines, menu counts and file keys. The log lines come from
 * ScriptedComponent::Describe, which also writes the real log, so both share one format.
 * ScriptedComponent::put in turn accepts just the names PutMembers gives.
 */
#include "tests/support/OptionRows.h"

#include "tests/support/ScriptedComponent.h"

#include <algorithm>

namespace vbk::test {

namespace {

std::string Put(const std::string& member, const AutomationValue& value) {
    return ScriptedComponent::Describe("put", member, &value);
}

AutomationValue ValueOf(const OptionDescriptor& option, const ConversionOptions& options) {
    // A row with a null `text` member pointer is numeric and goes through NumberOf.
    if (option.text != nullptr) return options.*option.text;
    return static_cast<int>(NumberOf(option, options));
}

}  // namespace

std::vector<std::string> FedProperties() {
    std::vector<std::string> fed;
    for (const OptionDescriptor& option : OptionTable())
        if (option.property != nullptr) fed.emplace_back(option.property);
    return fed;
}

std::set<std::string> PutMembers() {
    std::set<std::string> members = {member::kPdfFileName, member::kOutputFileName, member::kOwnerPassword,
                                     member::kUserPassword};
    for (const std::string& fed : FedProperties()) members.insert(fed);
    return members;
}

std::vector<std::string> DocumentCalls(const DocumentCall& doc, const ConversionOptions& options) {
    std::vector<std::string> calls = {Put(member::kPdfFileName, doc.pdfPath),
                                      ScriptedComponent::Describe("get", member::kNumPages, nullptr)};
    for (const OptionDescriptor& option : OptionTable())
        if (option.property != nullptr) calls.push_back(Put(option.property, ValueOf(option, options)));
    calls.push_back(Put(member::kOutputFileName, doc.outputFileName));
    calls.push_back(Put(member::kOwnerPassword, doc.ownerPassword));
    calls.push_back(Put(member::kUserPassword, doc.userPassword));
    calls.push_back(ScriptedComponent::Describe("call", member::kConvert, nullptr));
    return calls;
}

std::size_t CallsPerDocument() {
    // Empty arguments will do, because the count depends on the table and not on the values: six
    // fixed calls plus one for each fed property, so ten properties give 16.
    return DocumentCalls({}, {}).size();
}

std::size_t OptionItemCount() {
    std::size_t items = 0;
    for (const OptionDescriptor& option : OptionTable()) items += OptionItems(option).size();
    return items;
}

std::size_t OptionSubmenuCount() {
    std::size_t submenus = 0;
    // The comparison adds 1 or 0.
    for (const OptionDescriptor& option : OptionTable()) submenus += option.menu.mark == MenuMark::OneOfThree;
    return submenus;
}

std::vector<std::string> SettingsFileKeys() {
    std::vector<std::string> keys;
    std::string section;
    for (const OptionDescriptor& row : SettingsTable()) {
        // A header is written when the section differs from the row before, so rows of one section
        // must stand together or its header repeats.
        if (section != row.section) keys.push_back("[" + (section = row.section) + "]");
        keys.emplace_back(row.key);
    }
    return keys;
}

std::vector<std::string> KeysOf(const std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    // Without '=' find() gives npos and the whole line is kept: "WindowWidth=473" becomes
    // "WindowWidth", "[Preferences]" stays.
    for (const std::string& line : lines) keys.push_back(line.substr(0, line.find('=')));
    return keys;
}

std::vector<std::string> Among(const std::vector<std::string>& lines, const std::vector<std::string>& known) {
    std::vector<std::string> kept;
    // Order and repeats follow `lines`, not `known`.
    for (const std::string& line : lines)
        if (std::find(known.begin(), known.end(), line) != known.end()) kept.push_back(line);
    return kept;
}

}  // namespace vbk::test
