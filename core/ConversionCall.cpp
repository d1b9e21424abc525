#include "core/ConversionCall.h"

#include <cmath>
#include <limits>

namespace vbk {

namespace {

// Result codes are 32-bit integers carried in a double.
std::int32_t ResultCode(const AutomationValue& value) {
    // No answer is no success: the document failed for a reason nobody gave.
    if (value.isEmpty()) return -5;
    const double n = value.toNumber();
    if (!std::isfinite(n) || n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max())
        throw AutomationError("CONVERT answered a value that is not a result code");
    return static_cast<std::int32_t>(n);
}

}  // namespace

std::int32_t ConvertDocument(Dispatch& component, const DocumentCall& doc, const ConversionOptions& options,
                             double* numPages) {
    component.put("PDFFILENAME", doc.pdfPath);
    const AutomationValue pages = component.get("NUMPAGES");
    if (numPages != nullptr) *numPages = pages.isNumber() ? pages.toNumber() : 0;
    component.put("EOL", options.EOL);
    component.put("OUTPUTENCODING", options.OutputEncoding);
    component.put("FIRSTPAGE", options.FirstPage);
    component.put("LASTPAGE", options.LastPage);
    component.put("KEEPORIGINALLAYOUT", options.KeepOriginalLayout);
    component.put("NOPAGEBREAKS", options.NoPageBreaks);
    component.put("PRODUCESIMPLEHTML", options.ProduceSimpleHTML);
    component.put("MAXLINELENGTH", options.MaxLineLength);
    component.put("OUTPUTFILENAME", doc.outputFileName);
    component.put("OWNERPASSWORD", doc.ownerPassword);
    component.put("USERPASSWORD", doc.userPassword);
    return ResultCode(component.call("CONVERT"));
}

}  // namespace vbk
