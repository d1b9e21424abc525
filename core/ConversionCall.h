// The per-document property sequence both programs perform on the component.
#pragma once

#include "core/Automation.h"
#include "core/Options.h"

#include <string>

namespace vbk {

constexpr const char* kPageMillProgId = "PAGEMILL.PAGEMILLCtrl";

struct DocumentCall {
    std::string pdfPath;
    std::string outputFileName;
    std::string ownerPassword;
    std::string userPassword;
};

// PDFFILENAME, NUMPAGES, EOL, OUTPUTENCODING, FIRSTPAGE, LASTPAGE,
// KEEPORIGINALLAYOUT, NOPAGEBREAKS, PRODUCESIMPLEHTML, MAXLINELENGTH,
// OUTPUTFILENAME, OWNERPASSWORD, USERPASSWORD, then CONVERT.
// Returns CONVERT's result code; a failing call throws AutomationError.
// numPages, when given, receives NUMPAGES before CONVERT starts (the windowed
// program sizes its progress within the document by it).
std::int32_t ConvertDocument(Dispatch& component, const DocumentCall& doc, const ConversionOptions& options,
                             double* numPages = nullptr);

}  // namespace vbk
