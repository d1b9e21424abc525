// Compiles the host's system-call filter when the host is built: the program
// libseccomp makes of SeccompRules.cpp for this processor, written out as a
// header. The process that may still be signalled is a mark in the program,
// which the host replaces by its own id when it loads it.
#include "host/SeccompRules.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cstdio>
#include <vector>

#include <linux/filter.h>

namespace {

// No process id reaches it (the kernel's limit is 2^22), nor any number the rules compare.
constexpr scmp_datum_t kSelfMark = 0x7ffffffe;

bool Program(std::vector<sock_filter>& program) {
    scmp_filter_ctx filter = vbk::host::RefusingFilter(kSelfMark);
    if (filter == nullptr) return false;
    const int fd = ::memfd_create("filter", MFD_CLOEXEC);
    const bool exported = fd >= 0 && seccomp_export_bpf(filter, fd) == 0;
    seccomp_release(filter);
    const off_t size = exported ? ::lseek(fd, 0, SEEK_CUR) : 0;
    program.resize(static_cast<std::size_t>(size) / sizeof(sock_filter));
    const bool read = size > 0 && ::pread(fd, program.data(), static_cast<std::size_t>(size), 0) == size;
    if (fd >= 0) ::close(fd);
    return read;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<sock_filter> program;
    if (argc != 2 || !Program(program)) {
        std::fputs("MakeFilter: libseccomp made no program\n", stderr);
        return 1;
    }
    std::size_t marks = 0;
    for (const sock_filter& op : program) marks += op.k == kSelfMark;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr || marks == 0) return 1;
    std::fprintf(out,
                 "// Made by host/MakeFilter.cpp when the host was built.\n#pragma once\n\n"
                 "#include <linux/filter.h>\n\nnamespace vbk::host::filter {\n\n"
                 "constexpr unsigned kSelfMark = 0x%x;\n\nconstexpr sock_filter kProgram[] = {\n",
                 static_cast<unsigned>(kSelfMark));
    for (const sock_filter& op : program) std::fprintf(out, "    {0x%x, %u, %u, 0x%x},\n", op.code, op.jt, op.jf, op.k);
    std::fputs("};\n\n}  // namespace vbk::host::filter\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
