#include "pagemill/Control.h"

#include "pagemill/PageMill.h"

#include "core/Profile.h"

#include <strings.h>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace pagemill {
namespace {

enum class Member {
    PdfFileName,
    NumPages,
    Eol,
    OutputEncoding,
    FirstPage,
    LastPage,
    KeepOriginalLayout,
    NoPageBreaks,
    ProduceSimpleHtml,
    MaxLineLength,
    OutputFileName,
    OwnerPassword,
    UserPassword,
    Convert,
};

constexpr std::array<std::pair<const char*, Member>, 14> kMembers{{
    {"PDFFILENAME", Member::PdfFileName},
    {"NUMPAGES", Member::NumPages},
    {"EOL", Member::Eol},
    {"OUTPUTENCODING", Member::OutputEncoding},
    {"FIRSTPAGE", Member::FirstPage},
    {"LASTPAGE", Member::LastPage},
    {"KEEPORIGINALLAYOUT", Member::KeepOriginalLayout},
    {"NOPAGEBREAKS", Member::NoPageBreaks},
    {"PRODUCESIMPLEHTML", Member::ProduceSimpleHtml},
    {"MAXLINELENGTH", Member::MaxLineLength},
    {"OUTPUTFILENAME", Member::OutputFileName},
    {"OWNERPASSWORD", Member::OwnerPassword},
    {"USERPASSWORD", Member::UserPassword},
    {"CONVERT", Member::Convert},
}};

// Automation names are not case-sensitive.
Member Lookup(const std::string& name) {
    for (const auto& [memberName, member] : kMembers)
        if (strcasecmp(memberName, name.c_str()) == 0) return member;
    vbk::throwUnknownMember(name);
}

// A whole number from an automation number, rounded as automation does; values
// beyond int stay out of every valid range.
int WholeNumber(const vbk::AutomationValue& value) {
    double d = value.toNumber();
    if (std::isnan(d)) return INT_MIN;
    d = std::nearbyint(d);
    if (d <= INT_MIN) return INT_MIN;
    if (d >= INT_MAX) return INT_MAX;
    return static_cast<int>(d);
}

class PageMillControl final : public vbk::Dispatch {
public:
    vbk::AutomationValue get(const std::string& name) override {
        switch (Lookup(name)) {
            case Member::PdfFileName:
                return pdfFileName_;
            case Member::NumPages:
                return engine_.pageCount(pdfFileName_, s_.ownerPassword, s_.userPassword);
            case Member::Eol:
                return s_.lineEnd;
            case Member::OutputEncoding:
                return s_.encoding;
            case Member::FirstPage:
                return s_.firstPage;
            case Member::LastPage:
                return s_.lastPage;
            case Member::KeepOriginalLayout:
                return s_.keepOriginalLayout ? 1 : 0;
            case Member::NoPageBreaks:
                return s_.noPageBreaks ? 1 : 0;
            case Member::ProduceSimpleHtml:
                return s_.simpleHtml ? 1 : 0;
            case Member::MaxLineLength:
                return s_.maxLineLength;
            case Member::OutputFileName:
                return s_.outputFileName;
            case Member::OwnerPassword:
                return s_.ownerPassword;
            case Member::UserPassword:
                return s_.userPassword;
            case Member::Convert:
                break;
        }
        throw vbk::AutomationError(name + " is a method, not a property");
    }

    void put(const std::string& name, const vbk::AutomationValue& value) override {
        switch (Lookup(name)) {
            case Member::PdfFileName:
                pdfFileName_ = value.toText();
                return;
            case Member::Eol:
                s_.lineEnd = WholeNumber(value);
                return;
            case Member::OutputEncoding:
                s_.encoding = WholeNumber(value);
                return;
            case Member::FirstPage:
                s_.firstPage = WholeNumber(value);
                return;
            case Member::LastPage:
                s_.lastPage = WholeNumber(value);
                return;
            case Member::KeepOriginalLayout:
                s_.keepOriginalLayout = WholeNumber(value) != 0;
                return;
            case Member::NoPageBreaks:
                s_.noPageBreaks = WholeNumber(value) != 0;
                return;
            case Member::ProduceSimpleHtml:
                s_.simpleHtml = WholeNumber(value) != 0;
                return;
            case Member::MaxLineLength:
                s_.maxLineLength = WholeNumber(value);
                return;
            case Member::OutputFileName:
                s_.outputFileName = value.toText();
                return;
            case Member::OwnerPassword:
                s_.ownerPassword = value.toText();
                return;
            case Member::UserPassword:
                s_.userPassword = value.toText();
                return;
            case Member::NumPages:
            case Member::Convert:
                break;
        }
        throw vbk::AutomationError(name + " cannot be set");
    }

    vbk::AutomationValue call(const std::string& name, const std::vector<vbk::AutomationValue>& args) override {
        if (Lookup(name) != Member::Convert) throw vbk::AutomationError(name + " is a property, not a method");
        if (!args.empty()) throw vbk::AutomationError("CONVERT takes no arguments");
        std::string written;
        const Result result = engine_.convert(pdfFileName_, s_, &written);
        if (result == kWritten) s_.outputFileName = written;
        return static_cast<double>(result);
    }

private:
    Engine engine_;
    std::string pdfFileName_;
    Settings s_;
};

}  // namespace

bool ServesProgId(const char* progId) {
    return progId && strcasecmp(progId, kProgId) == 0;
}

void ReadComponentSettings(const std::string& registrationFile) {
    OcrSettings ocr;
    ocr.enabled = vbk::ParseProfileNumber(vbk::GetProfileText(registrationFile, "PageMill", "Ocr", "1")) != 0;
    ocr.languages = vbk::GetProfileText(registrationFile, "PageMill", "OcrLanguages", "eng");
    SetDefaultOcrSettings(ocr);
}

std::unique_ptr<vbk::Dispatch> CreateControl() {
    return std::make_unique<PageMillControl>();
}

}  // namespace pagemill
