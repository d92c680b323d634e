// A failed allocation inside an exported call ends the process with the memory message and
// status 9, also when operator new (a C++ container inside the library) meets it: no
// std::bad_alloc unwinds into the caller, which may be C. This program replaces operator new
// so that a child can make the next allocation through it fail (only that one: the report
// and the process's exit may allocate too).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "../api_fixture.h"
#include "kov.h"
#include "kovar.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

std::atomic<bool> FailNew{false};  // the next operator new fails

}  // namespace

void *operator new(std::size_t size) {
    void *block = FailNew.exchange(false) ? nullptr : std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void operator delete(void *block) noexcept {
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}

namespace {

TEST(OutOfMemory, OperatorNewFailingInsideAnExportEndsWithStatus9) {
    struct Case {
        const char *what;
        std::function<void()> call;  // runs in the child, with operator new failing
        const char *message;         // the memory failure, as the child reports it
    } cases[] = {
        {"the _info writer's unit list",
         [] {
             LibInfo *lib = apitest::OpenLibrary("lib", "K3\nEamp\n");
             kov_LibCreatePrimaryDesignUnit(lib, "other", KOV_UNIT_SPICE_DU);
             FailNew = true;
             kov_LibCloseLibrary(lib);
         },
         "Memory allocation failure"},
        {"the archive's member list",
         [] {
             const std::string archive = kovtest::tempPath("empty.ar");
             kovtest::writeFile(archive, "!<arch>\n");
             int status = 0;
             ArchiveStream *h = kovarOpenArchiveFile(archive.c_str(), KOVAR_READ, &status);
             FailNew = true;
             kovarListMembers(h, KOVAR_LIST_LIVE);
         },
         // The archive calls do not start the message system; a memory failure there is
         // named by its message number, whichever allocator met it.
         "message for index 3"},
    };
    for (const Case &c : cases) {
        std::string out;
        KOV_RUN_CHILD(9, out, c.call());
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }
}

}  // namespace
