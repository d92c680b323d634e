#include "api/entry.h"
#include "kov_diag.h"
#include "libinfo/info_check.h"
#include "mapping/config.h"
#include "mapping/mappings.h"
#include "mapping/mapsupport.h"
#include "mapping/resolve.h"
#include "mapping/trace.h"
#include "msg/memory_failure.h"
#include "msg/msg_output.h"
#include "runtime/api_lock.h"

// Explaining resolutions, listing mapped names and checking _info files: what tools build
// their explanations on. None of them caches, opens or ends anything.

namespace {

struct Explanation {
    KovExplainFn fn;
    void *user;
};

// A message issued during an explanation, told as a step instead of shown.
void tellProblem(void *explanation, int, int, int number, int, const char *text) {
    const auto *x = static_cast<const Explanation *>(explanation);
    const KovExplainStep step{KOV_STEP_PROBLEM, number, nullptr, text, nullptr};
    x->fn(x->user, &step);
}

// The entry steps, with the message system set up before the environment: the messages of the
// set-up are part of what these calls are asked to explain.
void enterMessagesFirst() {
    EnterMessages();
    EnterEnvironment();
}

}  // namespace

extern "C" int kov_ExplainLibrary(const char *name, KovExplainFn fn, void *user) try {
    ApiLock lock;
    if (!name || !fn) {
        enterMessagesFirst();
        return 2;
    }
    Explanation explanation{fn, user};
    // The set-up steps belong to the explanation: they choose the initialization file.
    MsgCapture shown = msgSetCapture({tellProblem, &explanation});
    SetResolveTrace(fn, user);
    enterMessagesFirst();
    int result;
    {
        QuietResolution quiet;
        result = ExplainResolution(name);
    }
    SetResolveTrace(nullptr, nullptr);
    msgSetCapture(shown);
    return result;
}
KOV_EXPORT_CATCH

extern "C" int kov_ListLibraryMappings(KovMappingFn fn, void *user) try {
    ApiLock lock;
    enterMessagesFirst();
    if (!fn) return -1;
    return ListMappings(ConfigFilePath, fn, user);
}
KOV_EXPORT_CATCH

extern "C" int kov_CheckLibraryInfo(const char *library, KovInfoIssueFn fn, void *user) try {
    ApiLock lock;
    enterMessagesFirst();
    if (!library) return KOV_CHECK_UNREADABLE;
    char *directory;
    {
        QuietResolution quiet;
        directory = FindLibraryDirectory(library);
    }
    if (!directory) return KOV_CHECK_UNREADABLE;
    int result = CheckLibraryInfo(directory, InfoLineObserver{fn, user});
    mapFree(directory);
    return result;
}
KOV_EXPORT_CATCH
