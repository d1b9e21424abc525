/*
 * Runs ConvertDocument against a scripted component that logs each property put, property get and
 * method call, so a conversion is judged by its log and its returned number. The options and the
 * document go in, the log comes out in call order, and the scripted answer of CONVERT comes back
 * as the result. A failure set in the script, or an answer that is no usable number, has to
 * surface as AutomationError.
 */
#include "core/ConversionCall.h"
#include "tests/support/OptionRows.h"
#include "tests/support/ScriptedComponent.h"

#include <gtest/gtest.h>

using namespace vbk;
using vbk::test::Script;
using vbk::test::ScriptedComponent;

namespace {

// Steps that follow each other carry different values, such as 3 and 9 for the page range, so two
// swapped neighbours show up in the log.
ConversionOptions SampleOptions() {
    ConversionOptions o;
    o.EOL = 1;
    o.OutputEncoding = 2;
    o.FirstPage = 3;
    o.LastPage = 9;
    o.KeepOriginalLayout = 2;
    o.NoPageBreaks = 0;
    o.ProduceSimpleHTML = 1;
    o.MaxLineLength = 72;
    return o;
}

// The fourteen steps of the options the programs have always had, in their
// order with their values; an option added to the table adds its own step.
TEST(ConversionCall, FourteenStepsInOrderWithTheirValues) {
    Script script;
    // The scripted answer is negative, and ConvertDocument has to hand it on as -4 rather than
    // turn it into an exception.
    script.results = {-4};
    ScriptedComponent component(script);
    const DocumentCall doc{"/d/a b.pdf", "/out/", "own", "usr"};
    EXPECT_EQ(ConvertDocument(component, doc, SampleOptions()), -4);
    EXPECT_EQ(component.log(), test::DocumentCalls(doc, SampleOptions()));
    const std::vector<std::string> fourteen = {"put PDFFILENAME text:/d/a b.pdf",
                                               "get NUMPAGES",
                                               "put EOL number:1",
                                               "put OUTPUTENCODING number:2",
                                               "put FIRSTPAGE number:3",
                                               "put LASTPAGE number:9",
                                               "put KEEPORIGINALLAYOUT number:2",
                                               "put NOPAGEBREAKS number:0",
                                               "put PRODUCESIMPLEHTML number:1",
                                               "put MAXLINELENGTH number:72",
                                               "put OUTPUTFILENAME text:/out/",
                                               "put OWNERPASSWORD text:own",
                                               "put USERPASSWORD text:usr",
                                               "call CONVERT"};
    // Among narrows the log to the listed steps, so this check holds the old order fixed while
    // further steps may stand between them.
    EXPECT_EQ(test::Among(component.log(), fourteen), fourteen);
}

TEST(ConversionCall, FailingCallStopsTheSequence) {
    // These members stand for the first put, the page count read, the last number, the last
    // password and the final call, so both ends of the sequence are tried.
    for (const char* member : {"PDFFILENAME", "NUMPAGES", "MAXLINELENGTH", "USERPASSWORD", "CONVERT"}) {
        Script script;
        script.failMember = member;
        script.failAt = 1;
        ScriptedComponent component(script);
        EXPECT_THROW(ConvertDocument(component, {}, SampleOptions()), AutomationError) << member;
        // The component logs a call before it fails, so the failing member has to be the last
        // entry; a later entry would mean that the sequence went on.
        EXPECT_NE(component.log().back().find(member), std::string::npos) << member;
    }
}

class TextResult : public ScriptedComponent {
public:
    using ScriptedComponent::ScriptedComponent;
    // Whatever method is called gets the stored answer, while puts and gets keep the behaviour of
    // ScriptedComponent.
    AutomationValue call(const std::string&, const std::vector<AutomationValue>&) override { return answer; }
    AutomationValue answer;
};

TEST(ConversionCall, ResultMustBeANumber) {
    TextResult component(Script{});
    // Text that reads as a number counts as one, so "-2" gives -2, while "done" throws.
    component.answer = AutomationValue("-2");
    EXPECT_EQ(ConvertDocument(component, {}, {}), -2);
    component.answer = AutomationValue("done");
    EXPECT_THROW(ConvertDocument(component, {}, {}), AutomationError);
    // 1e12 is a number but lies above the 32-bit maximum of 2147483647, and it has to throw rather
    // than come back cut down.
    component.answer = AutomationValue(1e12);
    EXPECT_THROW(ConvertDocument(component, {}, {}), AutomationError);
}

}  // namespace
