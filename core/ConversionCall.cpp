/*
 * Runs one document through the component as a fixed series of puts and one get, then turns
 * CONVERT's answer into a 32-bit code. Nothing is caught here, so the first failing step ends the
 * series and its error reaches the caller.
 */
#include "core/ConversionCall.h"

#include <cmath>
#include <limits>

namespace vbk {

namespace {

// Result codes are 32-bit integers carried in a double.
std::int32_t ResultCode(const AutomationValue& value) {
    // No answer is no success: the document failed for a reason nobody gave.
    if (value.isEmpty()) return Code(ConvertResult::UnknownError);
    const double n = value.toNumber();
    // Checked before the cast, because casting a NaN or an out-of-range double to an integer is
    // undefined.
    if (!std::isfinite(n) || n < std::numeric_limits<std::int32_t>::min() ||
        n > std::numeric_limits<std::int32_t>::max())
        throw AutomationError("CONVERT answered a value that is not a result code");
    return static_cast<std::int32_t>(n);
}

AutomationValue PropertyValue(const OptionDescriptor& option, const ConversionOptions& options) {
    if (option.text != nullptr) return options.*option.text;
    return static_cast<int>(NumberOf(option, options));
}

}  // namespace

std::int32_t ConvertDocument(Dispatch& component, const DocumentCall& doc, const ConversionOptions& options,
                             double* numPages) {
    component.put(member::kPdfFileName, doc.pdfPath);
    const AutomationValue pages = component.get(member::kNumPages);
    // A page count that is not a number becomes 0 instead of failing the document.
    if (numPages != nullptr) *numPages = pages.isNumber() ? pages.toNumber() : 0;
    // Options without a property name are not sent to the component.
    for (const OptionDescriptor& option : OptionTable())
        if (option.property != nullptr) component.put(option.property, PropertyValue(option, options));
    component.put(member::kOutputFileName, doc.outputFileName);
    component.put(member::kOwnerPassword, doc.ownerPassword);
    component.put(member::kUserPassword, doc.userPassword);
    return ResultCode(component.call(member::kConvert));
}

}  // namespace vbk
