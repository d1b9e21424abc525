// What the tests expect of the option table, read from the table itself, so a
// row added to it changes these expectations with it and breaks no test. The
// tests that pin the fixed rows (names, order, ids) do so as subsets of these.
#pragma once

#include "core/ConversionCall.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace vbk::test {

// The component properties the option table feeds, in the table's order.
std::vector<std::string> FedProperties();
// Every member a caller puts: PDFFILENAME, the fed properties, OUTPUTFILENAME and the passwords.
std::set<std::string> PutMembers();
// One document's calls as ScriptedComponent logs them: PDFFILENAME, NUMPAGES,
// the fed properties with the options' values, OUTPUTFILENAME, the passwords, CONVERT.
std::vector<std::string> DocumentCalls(const DocumentCall& doc, const ConversionOptions& options);
std::size_t CallsPerDocument();
// The Options menu: the items that change an option, and the submenus that hold some of them.
std::size_t OptionItemCount();
std::size_t OptionSubmenuCount();

// The settings file as the writer lays it out, keys only: "[Preferences]",
// "WindowWidth", ... in the table's order; and the same of lines read back.
std::vector<std::string> SettingsFileKeys();
std::vector<std::string> KeysOf(const std::vector<std::string>& lines);

// The lines that are among known, in their order. A test pins the rows the
// programs have always had with it, so the lines of an added row pass by.
std::vector<std::string> Among(const std::vector<std::string>& lines, const std::vector<std::string>& known);

}  // namespace vbk::test
