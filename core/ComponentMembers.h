// The names of PAGEMILL's automation members, shared by the component and every
// caller, so a property is spelt once. The component takes them in any letter case.
#pragma once

namespace vbk::member {

constexpr const char* kProgId = "PAGEMILL.PAGEMILLCtrl";

constexpr const char* kPdfFileName = "PDFFILENAME";
constexpr const char* kNumPages = "NUMPAGES";
constexpr const char* kEol = "EOL";
constexpr const char* kOutputEncoding = "OUTPUTENCODING";
constexpr const char* kFirstPage = "FIRSTPAGE";
constexpr const char* kLastPage = "LASTPAGE";
constexpr const char* kKeepOriginalLayout = "KEEPORIGINALLAYOUT";
constexpr const char* kNoPageBreaks = "NOPAGEBREAKS";
constexpr const char* kProduceSimpleHtml = "PRODUCESIMPLEHTML";
constexpr const char* kMaxLineLength = "MAXLINELENGTH";
constexpr const char* kOutputFileName = "OUTPUTFILENAME";
constexpr const char* kOwnerPassword = "OWNERPASSWORD";
constexpr const char* kUserPassword = "USERPASSWORD";
constexpr const char* kConvert = "CONVERT";
// Read-only, of the last CONVERT, beyond the contract (callers that want them
// ask): a failure's reason token ("" when the code says it all) and the
// characters the encoding could not hold, written as '?'.
constexpr const char* kFailureReason = "FAILUREREASON";
constexpr const char* kUnmappedChars = "UNMAPPEDCHARS";

}  // namespace vbk::member
