#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "info_fixture.h"
#include "libinfo/libinfo.h"
#include "msg/msg.h"
#include "support/child.h"
#include "support/tempdir.h"

using infotest::Dump;
using infotest::ReadLibrary;

namespace {

const char kWorkedExample[] =
    "m255\nK3\ncVeltrano\nd/p/src\nEtop\nF/p/src/top.vhd\n!s8d cohesive\n!{ ports\n!s82 clk\n"
    "!}\nArtl\n";

TEST(InfoReader, WorkedExample) {
    LibInfo *lib = ReadLibrary("lib", kWorkedExample);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Dump(lib),
              "m255 K3 z0 y0\n"
              "lib: c=Veltrano d=/p/src\n"
              "Etop: F=/p/src/top.vhd d=/p/src s8d=cohesive\n"
              "  {ports} s82=clk\n"
              " Artl: d=/p/src F=/p/src/top.vhd\n");
    DesignUnit *top = FindPrimaryUnit(lib, "top", 1);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->kind, 'E');
    EXPECT_EQ(top->lower->higher, top);
    EXPECT_EQ(top->root.firstChild->library, lib);
    // Inherited values are the primary's records, not copies.
    EXPECT_EQ(FindProperty(&top->lower->root, LIB_SOURCE), FindProperty(&top->root, LIB_SOURCE));
    EXPECT_EQ(FindOpenLibrary(lib->path), lib);
    FreeLibraryInfo(lib);
}

// Each line form with what it gives; a null result means the read fails.
TEST(InfoReader, LineForms) {
    struct Case {
        const char *info;
        const char *dump;
    } cases[] = {
        {"", "m255 K3 z0 y0\nlib: \n"},
        {"K2\n", "m255 K2 z0 y0\nlib: \n"},
        {"K0\nm64\n", "m64 K0 z0 y0\nlib: \n"},
        {"z1\ny0.5\n",
         "m255 K3 z1 y0.5\n"
         "lib: \n"},
        {"z1\nz2\n", "m255 K3 z0 y0\nlib: \n"},
        {"Eent\nAarch\nAarch2\n", "m255 K3 z0 y0\nlib: \nEent: \n Aarch: \n Aarch2: \n"},
        {"!x1\n2abc\n", "m255 K3 z0 y0\nlib: 2=abc\n"},
        {"!s8d\n", nullptr},
        {"!s8d \n!s8D  spaced value\n", "m255 K3 z0 y0\nlib: s8d= s8d=spaced value\n"},
        {"!i8a -12\n!f80 2.5\n", "m255 K3 z0 y0\nlib: i8a=-12 f80=2.500000\n"},
        {"!i8a 99999999999\n", nullptr},
        {"!i8a x\n", nullptr},
        {"!f80\n", nullptr},
        {"!fzz 1.0\n", nullptr},
        {"!s123456789 x\n", nullptr},
        {"Eent\nVv1\n!{ g\nFinside\n!s82 x\n!}\nw5\n",
         "m255 K3 z0 y0\nlib: \nEent: V=v1 F=inside w=5\n  {g} s82=x\n"},
        // one-letter lines keep their order and come before the extended ones
        {"Eent\n!s8d k\nFf\nVv\n", "m255 K3 z0 y0\nlib: \nEent: F=f V=v s8d=k\n"},
        {"!{ a:b\n!s82 1\n!}\n!{ \\p:q\\:c\n!s82 2\n!}\n!s82 3\n!{ \n!s82 4\n",
         "m255 K3 z0 y0\nlib: s82=4\n  {\\p:q\\} s82=3\n    {c} s82=2\n  {a} \n    {b} s82=1\n"},
        {"!}\n!}\n!s82 root\n", "m255 K3 z0 y0\nlib: s82=root\n"},
        {"Eent\n!a80 3\n!S0 46 foo bar\n!I2 8a 5\n!F1 81 0.5\n!I9 8a 1\n!I-1 8a 1\n",
         "m255 K3 z0 y0\nlib: \nEent: a80[F=foo,f81=0.500000,i8a=5]\n"},
        {"!S0 46 x\n", nullptr},
        {"!a80 2\n!S0 46\n", nullptr},
        {"!a80 1048577\nVv\n", "m255 K3 z0 y0\nlib: V=v\n"},
        {"!a80\n!I0 8a 1\n", nullptr},
        // lines left open: skipped, the read goes on
        {"Aorphan\nEent\n", "m255 K3 z0 y0\nlib: \nEent: \n"},
        {"Eent\nR7\nZ5Fabc\nZ16777216 Fbig\nZx Fbad\nVv\n", "m255 K3 z0 y0\nlib: \nEent: V=v\n"},
        // numbers as strtoll reads them: blanks and a sign before the digits, leading zeros,
        // more digits than a fast path takes, limits of 32 bits
        {"Z 7 Fa\nR+7\nZ008 Fb\nR8\nZ00000000000000000000009 Fc\nR9\n!i8a -2147483648\n",
         "m255 K3 z0 y0\nlib: F=a F=a F=b F=b F=c F=c i8a=-2147483648\n"},
        {"!i8a 2147483648\n", nullptr},
        {"!i8a 000000000000000000002147483648\n", nullptr},
        {"!i8a 99999999999999999999999\n", nullptr},
        {"Z2500 !s8dxshared kind\nR2500\nZ3 !s8d\nZ4 Q\n",
         "m255 K3 z0 y0\nlib: s8d=shared kind s8d=shared kind s8d= Q=\n"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        LibInfo *lib = ReadLibrary("lib" + std::to_string(n++), c.info);
        if (!c.dump) {
            EXPECT_EQ(lib, nullptr);
            continue;
        }
        ASSERT_NE(lib, nullptr);
        EXPECT_EQ(Dump(lib), c.dump);
        FreeLibraryInfo(lib);
    }
}

TEST(InfoReader, GroupPaths) {
    std::string deepest, tooDeep;
    for (int i = 0; i < 1000; ++i) deepest += "n:";
    tooDeep = deepest + "n";
    LibInfo *lib = ReadLibrary(
        "lib", "Eent\n!{ a::b\n!s82 1\n!{ " + tooDeep + "\n!s82 2\n!{ " + deepest + "\n!s82 3\n");
    ASSERT_NE(lib, nullptr);
    const InfoGroup *root = &lib->primaries->root;
    const InfoGroup *b = root->firstChild->nextSibling->firstChild;
    EXPECT_STREQ(b->name, "b");                    // empty names are passed over
    EXPECT_EQ(infotest::Props(b), "s82=1 s82=2");  // a path too deep is skipped
    const InfoGroup *g = root->firstChild;
    int depth = 1;
    for (; g->firstChild; g = g->firstChild) ++depth;
    EXPECT_EQ(depth, 1000);
    EXPECT_EQ(infotest::Props(g), "s82=3");
    // The deepest path the reader takes is written back whole.
    std::string before = Dump(lib);
    ASSERT_EQ(WriteLibraryInfo(lib), 0);
    std::string dir = lib->path;
    lib = OpenLibraryInfo(dir.c_str());
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Dump(lib), before);
    FreeLibraryInfo(lib);
}

// The element slots of one file are bounded together: many large arrays, each within the
// bound, must not take memory without limit.
TEST(InfoReader, ArraySlotsOfAFileAreBounded) {
    LibInfo *lib = ReadLibrary("lib", "!a80 1048575\n!a81 2\n!a82 1\n!I0 8a 5\nVv\n");
    ASSERT_NE(lib, nullptr);
    std::string arrays;
    for (const PropertyCell *c = lib->rootGroup->props.first; c; c = c->next) {
        const Property *p = c->prop;
        arrays += p->type == PROP_ARRAY
                      ? std::to_string(p->code) + "[" + std::to_string(p->value.a->count) + "] "
                      : infotest::PropText(p) + " ";
    }
    EXPECT_EQ(arrays, "V=v 128[1048575] 130[1] ");
    EXPECT_EQ(infotest::PropText(lib->rootGroup->props.last->prop), "a82[i8a=5]");
    FreeLibraryInfo(lib);
}

TEST(InfoReader, LineEndsAreEquivalent) {
    const char *bodies[] = {"Eent\n\nFa.vhd\nAarch\n", "Eent\r\n\r\nFa.vhd\r\nAarch\r\n",
                            "Eent\r\rFa.vhd\rAarch", "\n\nEent\nFa.vhd\r\nAarch"};
    std::string first;
    int n = 0;
    for (const char *body : bodies) {
        LibInfo *lib = ReadLibrary("lib" + std::to_string(n++), body);
        ASSERT_NE(lib, nullptr);
        if (first.empty()) first = Dump(lib);
        EXPECT_EQ(Dump(lib), first) << body;
        FreeLibraryInfo(lib);
    }
    EXPECT_EQ(first, "m255 K3 z0 y0\nlib: \nEent: F=a.vhd\n Aarch: F=a.vhd\n");
}

TEST(InfoReader, Inheritance) {
    LibInfo *lib = ReadLibrary("lib",
                               "d/lib\nF/lib/default.vhd\n"
                               "Eent\nFent.vhd\nw100\n8h.v\n9p.psl\n#s.cpp\n"
                               "Aplain\n"
                               "Aown\nFown.vhd\nd/own\n"
                               "Eother\nd/elsewhere\n"
                               "Cconf\n");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Dump(lib),
              "m255 K3 z0 y0\n"
              "lib: d=/lib F=/lib/default.vhd\n"
              "Eent: F=ent.vhd w=100 8=h.v 9=p.psl #=s.cpp d=/lib\n"
              " Aplain: d=/lib F=ent.vhd w=100 8=h.v 9=p.psl #=s.cpp\n"
              " Aown: F=own.vhd d=/own w=100 8=h.v 9=p.psl #=s.cpp\n"
              "Eother: d=/elsewhere\n"
              "Cconf: d=/lib\n");
    FreeLibraryInfo(lib);
}

TEST(InfoReader, SharedStringsAndReferences) {
    LibInfo *lib = ReadLibrary("lib", "Eone\nZ5 Fshared-by-two.vhd\nEtwo\nR5\n");
    ASSERT_NE(lib, nullptr);
    Property *one = FindProperty(&FindPrimaryUnit(lib, "one", 1)->root, LIB_SOURCE);
    Property *two = FindProperty(&FindPrimaryUnit(lib, "two", 1)->root, LIB_SOURCE);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one, two);
    EXPECT_EQ(one->refCount, 2);
    // Freeing the image gives the references back.
    Property *probe = InternString(LIB_SOURCE, "shared-by-two.vhd");
    FreeLibraryInfo(lib);
    EXPECT_EQ(probe->refCount, 1);
    ReleaseProperty(probe);

    // An id defined by an earlier file means nothing in the next one.
    lib = ReadLibrary("next", "Ethree\nR5\n");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(Dump(lib), "m255 K3 z0 y0\nlib: \nEthree: \n");
    FreeLibraryInfo(lib);
}

TEST(InfoReader, RereadReplacesTheImage) {
    std::string dir = infotest::MakeLibrary("lib", "Eent\n");
    LibInfo *first = OpenLibraryInfo(dir.c_str());
    ASSERT_NE(first, nullptr);
    infotest::MakeLibrary("lib", "Eother\n");
    LibInfo *second = OpenLibraryInfo(dir.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindOpenLibrary(dir.c_str()), second);
    EXPECT_NE(FindPrimaryUnit(second, "other", 1), nullptr);
    // A failed read leaves nothing registered.
    infotest::MakeLibrary("lib", "!s8d\n");
    EXPECT_EQ(OpenLibraryInfo(dir.c_str()), nullptr);
    EXPECT_EQ(FindOpenLibrary(dir.c_str()), nullptr);
    EXPECT_EQ(OpenLibraryInfo(nullptr), nullptr);
    EXPECT_EQ(OpenLibraryInfo("-"), nullptr);
}

// Also from a file large enough that its lines are split on a thread of their own, which
// must not keep the process from ending.
TEST(InfoReader, FormatAboveThreeEndsTheProcess) {
    std::string many;
    for (int i = 0; many.size() < 9 * 1024 * 1024; ++i) many += "Eent" + std::to_string(i) + "\n";
    for (const std::string &rest : {std::string("Eent\n"), many}) {
        std::string dir = infotest::MakeLibrary("lib", "m255\nK4\n" + rest);
        std::string out;
        KOV_RUN_CHILD(5, out, {
            msgSetTool(MSG_TOOL_TARNEL);
            OpenLibraryInfo(dir.c_str());
            printf("returned\n");
        });
        EXPECT_EQ(out, "** Error: (tarnel-42) Unsupported Tervane library format for \"" + dir +
                           "\". (Format: 4)\n");
    }
}

#ifdef __GLIBC__
// A read that fails halfway fails the read, with the system's reason: an image of the part
// before it would be written over the whole file at the next close.
TEST(InfoReader, AReadThatFailsHalfwayFailsTheRead) {
    struct Halfway {
        std::string bytes;
        size_t at;
    } source{"m255\nK3\nEfirst\nF/src/first.vhd\nEsecond\n", 0};
    cookie_io_functions_t io{};
    io.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
        auto *h = static_cast<Halfway *>(cookie);
        if (h->at >= 20) {
            errno = EIO;
            return -1;
        }
        size_t n = std::min(size, h->bytes.size() - h->at);
        n = std::min<size_t>(n, 20 - h->at);
        std::memcpy(buffer, h->bytes.data() + h->at, n);
        h->at += n;
        return static_cast<ssize_t>(n);
    };
    std::string dir = kovtest::tempPath("halfway");
    std::string out;
    KOV_RUN_CHILD(0, out, {
        msgSetTool(MSG_TOOL_TARNEL);
        FILE *stream = fopencookie(&source, "r", io);
        LibInfo *lib = NewDetachedLibInfo(dir.c_str());
        printf("status %d\n", ReadLibraryInfo(stream, lib));
        fclose(stream);
    });
    EXPECT_EQ(out, "** Error: (tarnel-7) Failed to open info file \"" + dir +
                       "/_info\" in read mode.\n" + strerror(EIO) + ". (errno = EIO)\nstatus 2\n");
}
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A line too long for the memory the process may have ends the read as any memory failure does
// (message, status 9), though the line is split off on the feed's thread, which must leave the
// report to the caller's. (The sanitizer's allocator cannot work under an address-space limit.)
TEST(InfoReader, ALineBeyondMemoryEndsWithTheMemoryMessage) {
    std::string dir =
        infotest::MakeLibrary("lib", "m255\nEent\nF" + std::string(96u << 20, 'x') + "\nEnext\n");
    std::string out;
    KOV_RUN_CHILD(9, out, {
        FILE *status = fopen("/proc/self/status", "r");
        char line[256];
        long size = 0;
        while (fgets(line, sizeof line, status))
            if (sscanf(line, "VmSize: %ld kB", &size) == 1) break;
        fclose(status);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = (static_cast<rlim_t>(size) << 10) + (48u << 20);
        setrlimit(RLIMIT_AS, &limit);
        msgSetTool(MSG_TOOL_TARNEL);
        OpenLibraryInfo(dir.c_str());
        printf("returned\n");
    });
    EXPECT_EQ(out,
              "** Fatal: (tarnel-4) ****** Memory allocation failure. *****\n"
              "Please check your system for available memory and swap space.\n");
}
#endif

TEST(InfoReader, MissingInfoFile) {
    std::string dir = kovtest::tempPath("empty");
    kovtest::writeFile(dir + "/other", "");
    std::string out;
    KOV_RUN_CHILD(0, out, {
        msgSetTool(MSG_TOOL_TARNEL);
        printf("%s\n", OpenLibraryInfo(dir.c_str()) ? "library" : "null");
    });
    // The reason follows the message.
    EXPECT_EQ(out, "** Error: (tarnel-7) Failed to open info file \"" + dir +
                       "/_info\" in read mode.\n" + std::strerror(ENOENT) +
                       ". (errno = ENOENT)\nnull\n");
}

// An _info that is no regular file is not read: a directory holds no lines, and a device
// such as /dev/zero would be read without end.
TEST(InfoReader, InfoThatIsNoRegularFile) {
    struct Case {
        const char *name;
        int err;
        const char *errName;
    };
    std::vector<Case> cases = {{"dir", EISDIR, "EISDIR"}};
#ifndef _WIN32
    cases.push_back({"device", EINVAL, "EINVAL"});
#endif
    for (const Case &c : cases) {
        std::string dir = kovtest::tempPath(c.name);
        std::error_code ec;  // the child runs this again and finds it made
        std::filesystem::create_directories(dir, ec);
        if (c.err == EISDIR)
            std::filesystem::create_directory(dir + "/_info", ec);
        else
            std::filesystem::create_symlink("/dev/zero", dir + "/_info", ec);
        std::string out;
        KOV_RUN_CHILD(0, out, {
            msgSetTool(MSG_TOOL_TARNEL);
            printf("%s\n", OpenLibraryInfo(dir.c_str()) ? "library" : "null");
        });
        EXPECT_EQ(out, "** Error: (tarnel-7) Failed to open info file \"" + dir +
                           "/_info\" in read mode.\n" + std::strerror(c.err) +
                           ". (errno = " + c.errName + ")\nnull\n");
    }
}

}  // namespace
