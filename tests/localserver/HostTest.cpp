// The host's command line, and what it answers when its component cannot be served.
#include "host/HostServer.h"

#include "core/LocalServerProtocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace vbk;
using namespace vbk::host;

// The two accepted calls give their flags in opposite order, so the parser must go by flag name
// and not by position. The registration is optional and stays an empty string when it is not
// given.
TEST(HostArguments, OnlyALibraryAndAProgIdAreTaken) {
    const auto options = ParseArguments({"--progid", "A.B", "--library", "/x/lib.so"});
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->library, "/x/lib.so");
    EXPECT_EQ(options->progId, "A.B");
    EXPECT_EQ(options->registration, "");
    const auto registered =
        ParseArguments({"--library", "/x/lib.so", "--progid", "A.B", "--registration", "/r/A.B.component"});
    ASSERT_TRUE(registered.has_value());
    EXPECT_EQ(registered->registration, "/r/A.B.component");
    // Each list breaks one rule: nothing at all, no program ID, no library, a flag without its
    // value, an unknown flag, an empty library path.
    const std::vector<std::vector<std::string>> refused{
        {},
        {"--library", "/x/lib.so"},
        {"--progid", "A.B"},
        {"--library", "/x/lib.so", "--progid"},
        {"--library", "/x/lib.so", "--progid", "A.B", "--extra", "1"},
        {"--library", "", "--progid", "A.B"},
    };
    for (const auto& args : refused) EXPECT_FALSE(ParseArguments(args).has_value()) << args.size();
}

// Serve answers its first message with the reason it cannot serve, then ends.
TEST(HostServe, AComponentThatCannotBeLoadedIsReportedFirst) {
    // The first library does not exist; the second loads but does not know the program ID asked
    // for.
    const std::vector<std::pair<HostOptions, std::string>> cases{
        {{"/nonexistent/libnothing.so", "A.B", ""}, "libnothing.so"},
        {{VBK_TEST_COMPONENT, "Not.Served", ""}, "does not serve Not.Served"},
    };
    for (const auto& [options, expected] : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // Serve runs on this thread and nobody reads yet, so its answer has to fit in the socket's
        // buffer.
        EXPECT_EQ(Serve(pair[1], options), 1);
        ::close(pair[1]);
        std::string received;
        char buffer[4096];
        // The loop ends when read returns 0, which needs the other end closed first; with it open,
        // read would wait for ever.
        for (ssize_t n; (n = ::read(pair[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
        ::close(pair[0]);
        const auto frame = localserver::TakeFrame(received);
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->kind, localserver::FrameKind::Error);
        EXPECT_NE(frame->errorMessage.find(expected), std::string::npos) << frame->errorMessage;
    }
}
