// The per-document property sequence both programs perform on the component.
#pragma once

#include "core/Automation.h"
#include "core/ComponentMembers.h"
#include "core/Options.h"
#include "core/ResultCodes.h"

#include <string>

namespace vbk {

constexpr const char* kPageMillProgId = member::kProgId;

struct DocumentCall {
    std::string pdfPath;
    std::string outputFileName;
    std::string ownerPassword;
    std::string userPassword;
};

// PDFFILENAME, NUMPAGES, then every option the option table feeds to the
// component (in the table's order), OUTPUTFILENAME, OWNERPASSWORD,
// USERPASSWORD, then CONVERT.
// Returns CONVERT's result code; a failing call throws AutomationError.
// numPages, when given, receives NUMPAGES before CONVERT starts (the windowed
// program sizes its progress within the document by it).
std::int32_t ConvertDocument(Dispatch& component, const DocumentCall& doc, const ConversionOptions& options,
                             double* numPages = nullptr);

}  // namespace vbk
