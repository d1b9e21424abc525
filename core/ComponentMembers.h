// The names of PAGEMILL's automation members, shared by the component and every
// caller, so a property is spelt once. The component takes them in any letter case.
#pragma once

#include <string>

namespace vbk {

// The conversion settings a control holds, one line each: the field's type and
// name, the constant of its member and the member's name. A line here is the
// field, the constant and the member at once; an option of the table feeds it
// through the constant. Every value starts at 0, false or "":
//   lineEnd, encoding: a LineEnd / Encoding value of the engine;
//   firstPage, lastPage: from 1; 0 and 0 = every page, lastPage 0 = to the end;
//   maxLineLength: 0 = no wrapping;
//   outputFileName: "" = beside the PDF; ending in '/' = into that folder.
#define VBK_SETTING_MEMBERS(X)                                             \
    X(int, lineEnd, kEol, "EOL")                                           \
    X(int, encoding, kOutputEncoding, "OUTPUTENCODING")                    \
    X(int, firstPage, kFirstPage, "FIRSTPAGE")                             \
    X(int, lastPage, kLastPage, "LASTPAGE")                                \
    X(bool, keepOriginalLayout, kKeepOriginalLayout, "KEEPORIGINALLAYOUT") \
    X(bool, noPageBreaks, kNoPageBreaks, "NOPAGEBREAKS")                   \
    X(bool, simpleHtml, kProduceSimpleHtml, "PRODUCESIMPLEHTML")           \
    X(int, maxLineLength, kMaxLineLength, "MAXLINELENGTH")                 \
    X(std::string, outputFileName, kOutputFileName, "OUTPUTFILENAME")      \
    X(std::string, ownerPassword, kOwnerPassword, "OWNERPASSWORD")         \
    X(std::string, userPassword, kUserPassword, "USERPASSWORD")

struct ComponentSettings {
#define VBK_SETTING_FIELD(type, field, constant, name) type field{};
    VBK_SETTING_MEMBERS(VBK_SETTING_FIELD)
#undef VBK_SETTING_FIELD
};

namespace member {

constexpr const char* kProgId = "PAGEMILL.PAGEMILLCtrl";

constexpr const char* kPdfFileName = "PDFFILENAME";
constexpr const char* kNumPages = "NUMPAGES";
constexpr const char* kConvert = "CONVERT";
// Read-only, of the last CONVERT, beyond the contract (callers that want them
// ask): a failure's reason token ("" when the code says it all) and the
// characters the encoding could not hold, written as '?'.
constexpr const char* kFailureReason = "FAILUREREASON";
constexpr const char* kUnmappedChars = "UNMAPPEDCHARS";

#define VBK_SETTING_CONSTANT(type, field, constant, name) constexpr const char* constant = name;
VBK_SETTING_MEMBERS(VBK_SETTING_CONSTANT)
#undef VBK_SETTING_CONSTANT

// A member that holds one field of the settings; exactly one pointer is set.
struct SettingMember {
    const char* name;
    int ComponentSettings::*number = nullptr;
    bool ComponentSettings::*flag = nullptr;  // reads back as 0 or 1; any number other than 0 sets it
    std::string ComponentSettings::*text = nullptr;
};

constexpr SettingMember MemberOf(const char* name, int ComponentSettings::*number) {
    return {name, number, nullptr, nullptr};
}
constexpr SettingMember MemberOf(const char* name, bool ComponentSettings::*flag) {
    return {name, nullptr, flag, nullptr};
}
constexpr SettingMember MemberOf(const char* name, std::string ComponentSettings::*text) {
    return {name, nullptr, nullptr, text};
}

inline constexpr SettingMember kSettingMembers[] = {
#define VBK_SETTING_ROW(type, field, constant, name) MemberOf(name, &ComponentSettings::field),
    VBK_SETTING_MEMBERS(VBK_SETTING_ROW)
#undef VBK_SETTING_ROW
};

}  // namespace member
}  // namespace vbk
