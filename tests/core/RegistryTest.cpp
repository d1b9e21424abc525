/*
 * Drives the component registry through small .component files written to temporary folders and
 * checks what create() hands back: a status, a detail text and, on success, an object. The fixture
 * points VBK_COMPONENT_REGISTRY at its own folder, so a test writes a registration first and then
 * calls create(), which has to find that file. Libraries are loaded from the registration's Path,
 * servers go through a launcher callback, and factories registered in code are asked before the
 * files. The last two tests leave the fixture out and look at the search folders themselves.
 */
#include "core/CallSink.h"
#include "core/ConversionCall.h"
#include "core/Paths.h"
#include "core/Registry.h"
#include "tests/support/ScriptedComponent.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <cstdlib>

using namespace vbk;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

const std::string kModule = "vbk_scripted_component.so";

class RegistryTest : public ::testing::Test {
protected:
    // The members are built before SetUp runs, so the registry has to read this variable when it
    // searches, not when it is constructed. The final 1 overwrites a value inherited from the
    // environment.
    void SetUp() override { ::setenv("VBK_COMPONENT_REGISTRY", registry.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("VBK_COMPONENT_REGISTRY"); }
    void Register(const std::string& file, const std::string& body) { WriteFile(registry / file, body); }
    static std::string ModulePath() { return test::BuildPath("tests/components/" + kModule); }

    TempDir registry;
    // Factories and launchers go to a registry of the test's own, never the process's.
    ComponentRegistry components;
};

TEST_F(RegistryTest, NotRegistered) {
    CreateResult r = components.create(kPageMillProgId);
    EXPECT_EQ(r.status, CreateStatus::NotRegistered);
    EXPECT_EQ(r.object, nullptr);
}

// The file spells the ProgID in lower case and the caller in mixed case, yet they must match.
// Member names ignore case as well, and an unknown member throws instead of returning an empty
// value.
TEST_F(RegistryTest, CreatesRegisteredLibraryByProgIdIgnoringCase) {
    Register("x.component", "[Component]\nProgID=pagemill.pagemillctrl\nKind=library\nPath=" + ModulePath() + "\n");
    CreateResult r = components.create("PAGEMILL.PAGEMILLCtrl");
    ASSERT_EQ(r.status, CreateStatus::Created) << r.detail;
    EXPECT_EQ(r.object->call("CONVERT").toNumber(), 0);
    EXPECT_THROW(r.object->get("NOSUCHMEMBER"), AutomationError);
}

TEST_F(RegistryTest, RelativePathIsTakenFromTheRegistrationsFolder) {
    Register("p.component", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=" + kModule + "\n");
    ::setenv("VBK_COMPONENT_REGISTRY", (registry.path() + ":" + test::BuildPath("tests/components")).c_str(), 1);
    // The variable holds two folders separated by a colon. The registration lies in the first and
    // the module in the second, so the bare file name must not be looked up across the search
    // folders.
    EXPECT_EQ(components.create(kPageMillProgId).status, CreateStatus::CannotLoad);
    test::MakeFolders(registry / "sub");
    // This registration has to go first, or its unloadable entry in the earlier folder would still
    // compete with the one written next.
    std::remove((registry / "p.component").c_str());
    WriteFile(test::BuildPath("tests/components/rel.component"),
              "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=" + kModule + "\n");
    CreateResult r = components.create(kPageMillProgId);
    // This file sits in the shared build tree, not in the temporary folder, so it is removed
    // before the check, whatever the outcome.
    std::remove(test::BuildPath("tests/components/rel.component").c_str());
    EXPECT_EQ(r.status, CreateStatus::Created) << r.detail;
}

struct BrokenCase {
    const char* name;
    std::string body;
    CreateStatus status;
};

// CannotLoad means a matching registration was found but gave no object. NotRegistered means no
// usable entry matched, which includes an unknown Kind or an absent Path. The server case fails
// because no launcher has been set on this registry.
TEST_F(RegistryTest, BrokenRegistrationsAreCleanOutcomes) {
    const std::vector<BrokenCase> cases = {
        {"missing library", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=/no/such.so\n",
         CreateStatus::CannotLoad},
        {"not a library", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=/etc/hostname\n",
         CreateStatus::CannotLoad},
        {"no factory", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=libc.so.6\n",
         CreateStatus::CannotLoad},
        {"serves another id", "[Component]\nProgID=OTHER.Ctrl\nKind=library\nPath=" + ModulePath() + "\n",
         CreateStatus::NotRegistered},
        {"unknown kind", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=remote\nPath=" + ModulePath() + "\n",
         CreateStatus::NotRegistered},
        {"no path", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\n", CreateStatus::NotRegistered},
        {"server without support", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=/bin/true\n",
         CreateStatus::CannotLoad},
    };
    for (const BrokenCase& c : cases) {
        // Every case overwrites the same file while the registry object stays the same, so
        // create() must see the current contents and not an earlier answer.
        Register("b.component", c.body);
        CreateResult r = components.create(kPageMillProgId);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.detail;
        EXPECT_EQ(r.object, nullptr) << c.name;
    }
}

TEST_F(RegistryTest, ServerKindGoesToTheLauncher) {
    Register("s.component", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=server\nPath=host\n");
    std::string launched;
    CallSink sink;
    CallSink* handed = nullptr;
    // The launcher receives the registration with its path already resolved, "host" becoming the
    // registry folder plus "host", along with the caller's own sink pointer. The captured locals
    // must outlive the create() call.
    components.setServerLauncher([&](const Registration& reg, CallSink* s) -> std::unique_ptr<Dispatch> {
        launched = reg.path;
        handed = s;
        return std::make_unique<test::ScriptedComponent>(test::Script{});
    });
    EXPECT_EQ(components.create(kPageMillProgId, &sink).status, CreateStatus::Created);
    EXPECT_EQ(launched, registry / "host");
    EXPECT_EQ(handed, &sink);
}

// The file names a library that cannot be loaded, so Created can only come from the factory.
// Registering the same ProgID again replaces the earlier factory, and an exception thrown inside
// one must come out as a status.
TEST_F(RegistryTest, CodeRegisteredFactoryComesFirst) {
    Register("x.component", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=/no/such.so\n");
    components.registerFactory(kPageMillProgId,
                               [] { return std::make_unique<test::ScriptedComponent>(test::Script{}); });
    EXPECT_EQ(components.create(kPageMillProgId).status, CreateStatus::Created);
    components.registerFactory(kPageMillProgId,
                               []() -> std::unique_ptr<Dispatch> { throw std::runtime_error("boom"); });
    EXPECT_EQ(components.create(kPageMillProgId).status, CreateStatus::CannotLoad);
}

TEST(RegistrySearch, ARegistryOfItsOwnSearchesOnlyItsFolders) {
    TempDir own;
    WriteFile(own / "x.component", "[Component]\nProgID=PAGEMILL.PAGEMILLCtrl\nKind=library\nPath=/no/such.so\n");
    ComponentRegistry components({own.path()});
    EXPECT_EQ(components.searchFolders(), std::vector<std::string>{own.path()});
    // Stops the test here if nothing is found, because the next line dereferences the result.
    ASSERT_TRUE(components.find(kPageMillProgId));
    EXPECT_EQ(components.find(kPageMillProgId)->path, "/no/such.so");
    EXPECT_EQ(components.create(kPageMillProgId).status, CreateStatus::CannotLoad);
    // The process's registry knows nothing of it.
    EXPECT_NE(ComponentRegistry::instance().searchFolders(), components.searchFolders());
}

// With the override cleared, the folder beside the executable comes before the user's data folder.
// XDG_DATA_HOME must be set when this runs, since a std::string is built straight from getenv.
TEST(RegistrySearch, BuildTreeFindsItsOwnRegistryFirst) {
    ::unsetenv("VBK_COMPONENT_REGISTRY");
    const std::vector<std::string> folders = ComponentRegistry::instance().searchFolders();
    ASSERT_GE(folders.size(), 2u);
    EXPECT_EQ(folders[0], ExecutableFolder() + "../lib/verbatik/components/");
    EXPECT_EQ(folders[1], std::string(std::getenv("XDG_DATA_HOME")) + "/verbatik/components/");
}

}  // namespace
