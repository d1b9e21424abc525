// The built plug-in as the programs reach it: through the component registry,
// by ProgID, with late-bound calls and the fourteen-step property sequence.
#include "core/ConversionCall.h"
#include "core/OptionTable.h"
#include "core/Registry.h"
#include "tests/pagemill/Corpus.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

using pmtest::Corpus;
using vbk::AutomationError;
using vbk::AutomationValue;
using vbk::test::FileExists;
using vbk::test::ReadFile;
using vbk::test::TempDir;

namespace {

const Corpus& C() {
    return Corpus::get();
}

// The plug-in loaded into this process, through a registry of its own that names
// the built library as an in-process component (the build registers it as a
// local server, which has tests of its own).
std::string InProcessRegistry() {
    // The folder is static so that it lasts for the whole test process: the component file is
    // written once, and each later call gets the same registry path.
    static TempDir dir;
    static const bool written = [] {
        vbk::test::WriteFile(dir / "PAGEMILL.PAGEMILLCtrl.component",
                             "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=" +
                                 vbk::test::BuildPath("lib/verbatik/libpagemill.so") + "\n");
        return true;
    }();
    (void)written;
    return dir.path();
}

// Makes a control through the registry folder given. The variable is overwritten on every call
// because one test alternates between two registries. A failed creation is recorded without ending
// the test, so callers assert on the returned pointer before they use it.
std::unique_ptr<vbk::Dispatch> Create(const std::string& registry, const std::string& progId) {
    ::setenv("VBK_COMPONENT_REGISTRY", registry.c_str(), 1);
    vbk::CreateResult r = vbk::ComponentRegistry::instance().create(progId);
    EXPECT_EQ(r.status, vbk::CreateStatus::Created) << r.detail;
    return std::move(r.object);
}

std::unique_ptr<vbk::Dispatch> CreatePageMill(const std::string& progId = vbk::kPageMillProgId) {
    return Create(InProcessRegistry(), progId);
}

// Settings under which the output is compared byte for byte with pdftotext run with -enc UTF-8 and
// -layout. A test that needs another value changes its own copy.
vbk::ConversionOptions LayoutUtf8Lf() {
    vbk::ConversionOptions o;
    o.EOL = 1;
    o.OutputEncoding = 2;
    o.KeepOriginalLayout = 1;
    return o;
}

// Each spelling is tried twice, once with the in-process library and once with the registry the
// build wrote.
TEST(Component, RegisteredUnderItsProgIdInAnyLetterCase) {
    const std::string buildRegistry = vbk::test::BuildPath("lib/verbatik/components");
    for (const char* progId : {"PAGEMILL.PAGEMILLCtrl", "pagemill.pagemillctrl", "PAGEMILL.PAGEMILLCTRL"}) {
        EXPECT_NE(CreatePageMill(progId), nullptr) << progId;
        auto registered = Create(buildRegistry, progId);
        ASSERT_NE(registered, nullptr) << progId;
        // Putting a file name and reading NUMPAGES shows that the registered control really
        // answers, not only that an object came back. No conversion is needed for the count.
        registered->put("PDFFILENAME", C().plain);
        EXPECT_EQ(registered->get("NUMPAGES").toNumber(), 3) << progId;
    }
}

// Calls the exported factory directly, without the registry in between, so the refusal of an
// unknown or null ProgID is the library's own. The mixed-case name shows that the library ignores
// letter case by itself.
TEST(Component, FactoryRefusesOtherProgIds) {
    void* lib = ::dlopen(vbk::test::BuildPath("lib/verbatik/libpagemill.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto factory = reinterpret_cast<VbkCreateComponentFn>(::dlsym(lib, VBK_COMPONENT_FACTORY_SYMBOL));
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory("PAGEMILL.Other"), nullptr);
    EXPECT_EQ(factory(nullptr), nullptr);
    std::unique_ptr<vbk::Dispatch> object(factory("Pagemill.PagemillCtrl"));
    EXPECT_NE(object, nullptr);
    // The object's destructor is code in the library, so the object has to go before dlclose can
    // unmap it.
    object.reset();
    ::dlclose(lib);
}

// What the library says its control accepts whatever the value is accepted
// with every kind of value it names and refused with the others, and names
// every put of the call sequence, so a host holds all of them back.
TEST(Component, DeclaresThePutsItAcceptsWhateverTheValue) {
    void* lib = ::dlopen(vbk::test::BuildPath("lib/verbatik/libpagemill.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto declared = reinterpret_cast<VbkAcceptedPutsFn>(::dlsym(lib, VBK_ACCEPTED_PUTS_SYMBOL));
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared("PAGEMILL.Other"), nullptr);
    // One sample for each kind letter: E is a default-made value, N a number, D a text that reads
    // as a number, T a text that does not.
    const std::map<char, AutomationValue> samples{{'E', {}}, {'N', 3}, {'D', "2"}, {'T', "a text"}};
    // The declaration is read as pairs of words, a member and its kind letters. The letters ND,
    // for example, mean that 3 and "2" must be accepted, while the default-made value and "a text"
    // must throw.
    std::istringstream lines(declared("pagemill.pagemillctrl"));
    std::set<std::string> members;
    std::string member, kinds;
    while (lines >> member >> kinds) {
        members.insert(member);
        for (const auto& [kind, value] : samples) {
            // A new control for each sample, so that no earlier put can influence whether this one
            // is accepted.
            auto control = CreatePageMill();
            if (kinds.find(kind) != std::string::npos)
                EXPECT_NO_THROW(control->put(member, value)) << member << " " << kind;
            else
                EXPECT_THROW(control->put(member, value), AutomationError) << member << " " << kind;
        }
    }
    // These four names are listed by hand because they do not come from the option table; the loop
    // below adds the table's properties and passes over options that have none.
    std::vector<std::string> sequence{"PDFFILENAME", "OUTPUTFILENAME", "OWNERPASSWORD", "USERPASSWORD"};
    for (const vbk::OptionDescriptor& option : vbk::OptionTable())
        if (option.property != nullptr) sequence.emplace_back(option.property);
    for (const std::string& put : sequence) EXPECT_EQ(members.count(put), 1U) << put;
    ::dlclose(lib);
}

TEST(Component, ConvertsThroughTheCallSequenceAndReportsTheFileWritten) {
    if (!pmtest::HavePdftotext()) GTEST_SKIP() << "pdftotext is not installed";
    TempDir out;
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    // The output name is a folder here, so the control has to derive the file name from the PDF:
    // columns.pdf becomes columns.txt. OUTPUTFILENAME must then read back as the full path
    // written, not as the folder that was put.
    const vbk::DocumentCall doc{C().twoColumns, out.path(), "", ""};
    ASSERT_EQ(vbk::ConvertDocument(*pagemill, doc, LayoutUtf8Lf()), 0);
    const std::string written = pagemill->get("OUTPUTFILENAME").toText();
    EXPECT_EQ(written, out / "columns.txt");
    EXPECT_EQ(ReadFile(written), pmtest::Pdftotext(C().twoColumns, {"-layout"}));
}

// Linux file names are bytes: one that is not valid UTF-8 converts under its own name.
TEST(Component, AFileNameThatIsNotUtf8ConvertsUnderItsOwnName) {
    TempDir dir;
    // In UTF-8 the byte E9 would have to be followed by continuation bytes, but a space follows,
    // and FF never occurs at all. Any conversion of the name on its way through the properties
    // would therefore change it or fail.
    const std::string pdf = dir / "caf\xE9 \xFF.pdf";
    vbk::test::WriteFile(pdf, ReadFile(C().plain));
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    // With an empty output name the text is written beside the PDF, under the same name with the
    // extension txt.
    const vbk::DocumentCall doc{pdf, "", "", ""};
    ASSERT_EQ(vbk::ConvertDocument(*pagemill, doc, LayoutUtf8Lf()), 0);
    EXPECT_EQ(pagemill->get("OUTPUTFILENAME").toText(), dir / "caf\xE9 \xFF.txt");
    EXPECT_NE(ReadFile(dir / "caf\xE9 \xFF.txt").find("Third and last page."), std::string::npos);
}

TEST(Component, LongDocumentComesOutWhole) {
    TempDir out;
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    ASSERT_EQ(vbk::ConvertDocument(*pagemill, {C().manyPages, out / "many.txt", "", ""}, LayoutUtf8Lf()), 0);
    const std::string text = ReadFile(out / "many.txt");
    // Each page ends in a form feed, the last one included, so the count equals the number of
    // pages. This check still works where pdftotext is not installed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), Corpus::kManyPages);
    if (pmtest::HavePdftotext()) {
        EXPECT_EQ(text, pmtest::Pdftotext(C().manyPages, {"-layout"}));
    }
}

// What a local-server host sees: one report per extracted page, from any thread.
TEST(Component, ReportsEveryExtractedPage) {
    auto quiet = CreatePageMill();  // made without a hook; it loads the library
    ASSERT_NE(quiet, nullptr);
    // RTLD_NOLOAD only yields a handle to a library that is already loaded, so this has to follow
    // the creation of the quiet control. It also ensures that both controls run in the same copy
    // of the library, which the last check depends on.
    void* library = ::dlopen(vbk::test::BuildPath("lib/verbatik/libpagemill.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    using Factory = vbk::Dispatch* (*)(const char*, void (*)(void*), void (*)(void*, int), void*);
    // dlsym returns an untyped pointer, so nothing checks this cast: the signature spelled out
    // above has to match the exported function by hand.
    auto factory = reinterpret_cast<Factory>(::dlsym(library, "VbkCreateReportingComponent"));
    ASSERT_NE(factory, nullptr);
    std::atomic<int> pages{0};
    // The last argument is handed back to the hook as its void pointer, here the address of the
    // counter. The counter is atomic because reports may arrive from several threads at once.
    std::unique_ptr<vbk::Dispatch> pagemill(factory(
        "PAGEMILL.PAGEMILLCtrl", [](void* counter) { ++*static_cast<std::atomic<int>*>(counter); }, nullptr, &pages));
    ASSERT_NE(pagemill, nullptr);
    EXPECT_EQ(factory("NOT.PAGEMILL", nullptr, nullptr, nullptr), nullptr);
    TempDir out;
    vbk::ConversionOptions range = LayoutUtf8Lf();
    range.FirstPage = 2;
    range.LastPage = 3;
    // Expected reports count the pages extracted, not the pages in the file: the three-page
    // document limited to pages 2 to 3 gives 2.
    const std::tuple<std::string, vbk::ConversionOptions, int> cases[] = {
        {C().plain, LayoutUtf8Lf(), 3}, {C().manyPages, LayoutUtf8Lf(), Corpus::kManyPages}, {C().plain, range, 2}};
    for (const auto& [pdf, options, expected] : cases) {
        pages = 0;
        ASSERT_EQ(vbk::ConvertDocument(*pagemill, {pdf, out / "x.txt", "", ""}, options), 0);
        EXPECT_EQ(pages.load(), expected) << pdf;
    }
    // A control made without a hook reports to nobody, whatever the other does.
    pages = 0;
    // The quiet control shares the loaded library with the reporting one, so a hook kept per
    // library instead of per control would raise the counter here.
    ASSERT_EQ(vbk::ConvertDocument(*quiet, {C().plain, out / "x.txt", "", ""}, LayoutUtf8Lf()), 0);
    EXPECT_EQ(pages.load(), 0);
    // The reporting control goes before its library handle is closed.
    pagemill.reset();
    ::dlclose(library);
}

TEST(Component, ReplacedOutputKeepsItsModeAndNothingIsLeftBeside) {
    TempDir out;
    vbk::test::WriteFile(out / "a.txt", "old");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so an output that is
    // replaced without taking over the old mode shows up.
    ASSERT_EQ(::chmod((out / "a.txt").c_str(), 0640), 0);
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    ASSERT_EQ(vbk::ConvertDocument(*pagemill, {C().plain, out / "a.txt", "", ""}, LayoutUtf8Lf()), 0);
    // A failing conversion onto the same name comes second: it must neither remove the text
    // written by the first nor change its mode.
    ASSERT_NE(vbk::ConvertDocument(*pagemill, {C().broken, out / "a.txt", "", ""}, LayoutUtf8Lf()), 0);
    struct stat st {};
    ASSERT_EQ(::stat((out / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_NE(ReadFile(out / "a.txt"), "old");
    // Counting the folder's entries after one success and one failure catches a temporary file
    // left behind by either.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "a.txt");
    }
    EXPECT_EQ(entries, 1);
}

// One control is given all the names in turn, those with pages first, so a count kept from an
// earlier file would show as a wrong number instead of 0. Where qpdf is not installed the
// password-protected entry is an empty name, for which 0 is right as well.
TEST(Component, NumPagesNeverFails) {
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    const std::pair<std::string, double> cases[] = {{C().plain, 3},   {C().manyPages, Corpus::kManyPages},
                                                    {C().missing, 0}, {C().notPdf, 0},
                                                    {C().broken, 0},  {C().empty, 0},
                                                    {C().both, 0},    {"", 0}};
    for (const auto& [pdf, pages] : cases) {
        pagemill->put("PDFFILENAME", pdf);
        EXPECT_EQ(pagemill->get("NUMPAGES").toNumber(), pages) << pdf;
    }
}

struct CodeCase {
    const char* name;
    // A pointer to the corpus field instead of a path, so the table of cases can be set up without
    // building the corpus. The test applies it to C() when it runs.
    std::string Corpus::*file;
    int eol;
    int encoding;
    std::string outputFileName;  // relative to the test's folder; "-" = a file on a full disk
    std::string userPassword;
    int expected;
};

// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

class ComponentResults : public testing::TestWithParam<CodeCase> {};

TEST_P(ComponentResults, EveryCodeReachesTheCaller) {
    const CodeCase& c = GetParam();
    // Fields filled with the help of qpdf stay empty where it is not installed. The missing and
    // empty files do have paths, so they are not skipped.
    if ((C().*c.file).empty()) GTEST_SKIP() << "qpdf is not installed";
    TempDir out;
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    vbk::ConversionOptions o = LayoutUtf8Lf();
    o.EOL = c.eol;
    o.OutputEncoding = c.encoding;
    // Every write to /dev/full fails as on a full disk, while opening it succeeds, so this reaches
    // the write error and not the open error.
    const std::string target = c.outputFileName == "-" ? "/dev/full" : out / c.outputFileName;
    EXPECT_EQ(vbk::ConvertDocument(*pagemill, {C().*c.file, target, "", c.userPassword}, o), c.expected);
    // The output must exist exactly when the conversion succeeded. /dev/full exists in any case
    // and is left out.
    if (c.outputFileName != "-") {
        EXPECT_EQ(FileExists(target), c.expected == 0);
    }
}

// The codes fall into groups: -1 for an option out of range, -2 for a document that cannot be
// read, -3 for output that cannot be written, -4 for a missing password, -999 for a file that is
// no PDF. A wrong password gives -2, and only an absent one gives -4. The case name becomes part
// of the test name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComponentResults,
    testing::Values(CodeCase{"written", &Corpus::plain, 1, 2, "a.txt", "", 0},
                    CodeCase{"eol_out_of_range", &Corpus::plain, 3, 2, "a.txt", "", -1},
                    CodeCase{"encoding_out_of_range", &Corpus::plain, 1, -1, "a.txt", "", -1},
                    CodeCase{"missing", &Corpus::missing, 1, 2, "a.txt", "", -2},
                    CodeCase{"damaged_beyond_repair", &Corpus::broken, 1, 2, "a.txt", "", -2},
                    CodeCase{"page_tree_to_nothing", &Corpus::treeToNothing, 1, 2, "a.txt", "", -2},
                    CodeCase{"page_no_dictionary", &Corpus::pageNoDictionary, 1, 2, "a.txt", "", -2},
                    CodeCase{"pages_unreadable", &Corpus::pagesUnreadable, 1, 2, "a.txt", "", -2},
                    CodeCase{"blank_pages", &Corpus::blankPages, 1, 2, "a.txt", "", 0},
                    CodeCase{"repaired", &Corpus::xrefStreamMisplaced, 1, 2, "a.txt", "", 0},
                    CodeCase{"wrong_password", &Corpus::userOnly, 1, 2, "a.txt", "nope", -2},
                    CodeCase{"accented_password_rc4", &Corpus::accented40, 1, 2, "a.txt", Corpus::kAccentedUser, 0},
                    CodeCase{"accented_password_aes256", &Corpus::accented256, 1, 2, "a.txt", Corpus::kAccentedUser, 0},
                    CodeCase{"output_folder_missing", &Corpus::plain, 1, 2, "none/a.txt", "", -3},
                    CodeCase{"password_needed", &Corpus::userOnly, 1, 2, "a.txt", "", -4},
                    CodeCase{"disk_full", &Corpus::plain, 1, 2, "-", "", -3},
                    CodeCase{"not_pdf", &Corpus::notPdf, 1, 2, "a.txt", "", -999},
                    CodeCase{"empty", &Corpus::empty, 1, 2, "a.txt", "", -999}),
    [](const auto& info) { return std::string(info.param.name); });

// The broken file comes second, so the three after it show that a failure leaves nothing in the
// object that spoils later conversions.
TEST(Component, OneObjectServesABatch) {
    TempDir out;
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    const std::string docs[] = {C().plain, C().broken, C().accented, C().withBlank, C().damaged};
    const int expected[] = {0, -2, 0, 0, 0};
    for (size_t i = 0; i < std::size(docs); ++i) {
        EXPECT_EQ(vbk::ConvertDocument(*pagemill, {docs[i], out.path(), "", ""}, LayoutUtf8Lf()), expected[i]);
    }
    EXPECT_NE(ReadFile(out / "accented.txt").find("Caf\xC3\xA9"), std::string::npos);
    EXPECT_NE(ReadFile(out / "damaged.txt").find("Third and last page."), std::string::npos);
}

// Names are put in one letter case and mostly read in another. Values come back in the member's
// own type: 72.0 equals 72, the flag put as -1 reads as 1, and the text "4" reads as the number 4.
TEST(Component, PropertiesReadBackAsSet) {
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    pagemill->put("eol", 2);
    pagemill->put("MaxLineLength", 72.0);
    pagemill->put("KEEPORIGINALLAYOUT", -1);
    pagemill->put("OutputFileName", "/tmp/x/");
    pagemill->put("USERPASSWORD", "secret");
    pagemill->put("FIRSTPAGE", "4");  // a numeric text is a number
    EXPECT_EQ(pagemill->get("EOL"), AutomationValue(2));
    EXPECT_EQ(pagemill->get("MAXLINELENGTH"), AutomationValue(72));
    EXPECT_EQ(pagemill->get("KEEPORIGINALLAYOUT"), AutomationValue(1));
    EXPECT_EQ(pagemill->get("OUTPUTFILENAME"), AutomationValue("/tmp/x/"));
    EXPECT_EQ(pagemill->get("UserPassword"), AutomationValue("secret"));
    EXPECT_EQ(pagemill->get("FIRSTPAGE"), AutomationValue(4));
}

TEST(Component, UnknownMembersAndMisuseAreAutomationErrors) {
    auto pagemill = CreatePageMill();
    ASSERT_NE(pagemill, nullptr);
    // Takes any callable and requires an AutomationError with number 99. Returning normally and
    // throwing another type are reported separately, and the remaining misuses are still tried.
    auto expectError = [](auto&& f, const char* what) {
        try {
            f();
            ADD_FAILURE() << what << " did not fail";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), 99) << what;
        } catch (...) {
            ADD_FAILURE() << what << " failed with something else";
        }
    };
    expectError([&] { pagemill->get("PAGECOUNT"); }, "get unknown");
    expectError([&] { pagemill->put("COLOR", 1); }, "put unknown");
    expectError([&] { pagemill->call("CONVERTALL"); }, "call unknown");
    expectError([&] { pagemill->put("NUMPAGES", 3); }, "put NUMPAGES");
    expectError([&] { pagemill->call("EOL"); }, "call a property");
    expectError([&] { pagemill->get("CONVERT"); }, "get the method");
    expectError([&] { pagemill->call("CONVERT", {AutomationValue(1)}); }, "CONVERT with arguments");
    // Written out instead of using the helper because only the type of the exception is required
    // here, not its number.
    try {
        pagemill->put("EOL", "unix");
        ADD_FAILURE() << "a text for a number was taken";
    } catch (const AutomationError&) {
    }
}

}  // namespace
