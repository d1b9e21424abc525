/*
 * Answers automation calls by member name: a put stores the file name or a setting, CONVERT runs
 * the engine on what is stored, and a get reads the stored values or asks the engine. One table of
 * setting members drives get, put and the list of accepted puts, so the three agree on names and
 * kinds. File name and passwords must be put before the page count is read or CONVERT is called,
 * since both use the values held at that moment.
 */
#include "pagemill/Control.h"

#include "pagemill/PageMill.h"

#include "core/Profile.h"

#include <strings.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace pagemill {
namespace {

namespace member = vbk::member;

using member::SettingMember;

// Automation names are not case-sensitive.
bool Named(const std::string& name, const char* member) {
    return strcasecmp(member, name.c_str()) == 0;
}

const SettingMember* FindSettingMember(const std::string& name) {
    for (const SettingMember& m : member::kSettingMembers)
        if (Named(name, m.name)) return &m;
    return nullptr;
}

// Throws for a name that is no member at all.
void CheckKnown(const std::string& name) {
    if (!Named(name, member::kPdfFileName) && !Named(name, member::kNumPages) && !Named(name, member::kConvert) &&
        !Named(name, member::kFailureReason) && !Named(name, member::kUnmappedChars) &&
        FindSettingMember(name) == nullptr)
        vbk::throwUnknownMember(name);
}

// A whole number from an automation number, rounded as automation does; values
// beyond int stay out of every valid range.
int WholeNumber(const vbk::AutomationValue& value) {
    double d = value.toNumber();
    // NaN fails both range tests below, and casting it to int is undefined, so it is caught first.
    if (std::isnan(d)) return INT_MIN;
    // With the default rounding mode halves go to the even neighbour: 2.5 becomes 2, 3.5 becomes
    // 4.
    d = std::nearbyint(d);
    if (d <= INT_MIN) return INT_MIN;
    if (d >= INT_MAX) return INT_MAX;
    return static_cast<int>(d);
}

// One line per member that can be put: the file name and text settings end in ENDT, number and
// flag settings in END.
std::string DeclareAcceptedPuts() {
    std::string lines = std::string(member::kPdfFileName) + " ENDT\n";
    for (const SettingMember& m : member::kSettingMembers)
        lines += std::string(m.name) + (m.text ? " ENDT\n" : " END\n");
    return lines;
}

class PageMillControl final : public vbk::Dispatch {
public:
    vbk::AutomationValue get(const std::string& name) override {
        CheckKnown(name);
        if (Named(name, member::kPdfFileName)) return pdfFileName_;
        if (Named(name, member::kNumPages)) return engine_.pageCount(pdfFileName_, s_.ownerPassword, s_.userPassword);
        if (Named(name, member::kFailureReason)) return std::string(vbk::Describe(engine_.failure()).token);
        if (Named(name, member::kUnmappedChars)) return static_cast<double>(engine_.unmappedCharacters());
        if (const SettingMember* m = FindSettingMember(name)) {
            if (m->number) return s_.*m->number;
            if (m->flag) return s_.*m->flag ? 1 : 0;
            // Reached when a row has neither number nor flag, so such a row must have its text
            // pointer set.
            return s_.*m->text;
        }
        // CheckKnown has already refused unknown names, which leaves only CONVERT here.
        throw vbk::AutomationError(name + " is a method, not a property");
    }

    void put(const std::string& name, const vbk::AutomationValue& value) override {
        CheckKnown(name);
        if (Named(name, member::kPdfFileName)) {
            pdfFileName_ = value.toText();
            return;
        }
        if (const SettingMember* m = FindSettingMember(name)) {
            if (m->number) s_.*m->number = WholeNumber(value);
            // The value is rounded before the test: 0.4 becomes 0 and clears the flag, -1 sets it.
            if (m->flag) s_.*m->flag = WholeNumber(value) != 0;
            if (m->text) s_.*m->text = value.toText();
            return;
        }
        throw vbk::AutomationError(name + " cannot be set");
    }

    vbk::AutomationValue call(const std::string& name, const std::vector<vbk::AutomationValue>& args) override {
        CheckKnown(name);
        if (!Named(name, member::kConvert)) throw vbk::AutomationError(name + " is a property, not a method");
        if (!args.empty()) throw vbk::AutomationError("CONVERT takes no arguments");
        std::string written;
        const Result result = engine_.convert(pdfFileName_, s_, &written);
        // The written name replaces the stored one only on success, so a later CONVERT starts from
        // it unless another is put.
        if (result == kWritten) s_.outputFileName = written;
        return vbk::Code(result);
    }

    void setPageProgress(std::function<void()> pageDone) { engine_.setPageProgress(std::move(pageDone)); }
    void setPageReading(std::function<void(int)> reading) { engine_.setPageReading(std::move(reading)); }

private:
    Engine engine_;
    std::string pdfFileName_;
    Settings s_;
};

}  // namespace

const char* AcceptedPuts() {
    // Static, so the returned pointer stays valid after the call; the text is built once, on first
    // use.
    static const std::string lines = DeclareAcceptedPuts();
    return lines.c_str();
}

bool ServesProgId(const char* progId) {
    return progId && strcasecmp(progId, kProgId) == 0;
}

void ReadComponentSettings(const std::string& registrationFile) {
    OcrSettings ocr;
    // Without an Ocr entry the fallback "1" leaves OCR on; a value of 0 turns it off.
    ocr.enabled = vbk::ParseProfileNumber(vbk::GetProfileText(registrationFile, "PageMill", "Ocr", "1")) != 0;
    ocr.languages = vbk::GetProfileText(registrationFile, "PageMill", "OcrLanguages", "eng");
    SetDefaultOcrSettings(ocr);
}

std::unique_ptr<vbk::Dispatch> CreateControl(std::function<void()> pageDone, std::function<void(int)> reading) {
    auto control = std::make_unique<PageMillControl>();
    control->setPageProgress(std::move(pageDone));
    control->setPageReading(std::move(reading));
    return control;
}

}  // namespace pagemill
