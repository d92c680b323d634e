#include "mapping/install_root.h"

#include <cstring>

#include "mapping/mapsupport.h"
#include "platform/platform.h"
#include "runtime/fs.h"

static char *InstallRoot;
// The calling tool's program name, replaced by the full path of its file when the PATH search
// finds it.
static char *ToolName;
// "TARVOS=..." as handed to the environment; kept for the life of the process.
static char *TarvosAssignment;

const char *GetInstallRoot() {
    return InstallRoot;
}

void SetInstallRoot(const char *dir) {
    if (!dir || dir == InstallRoot) return;
    // The absolute form comes without entering the directory, so the working directory of the
    // host never changes under it.
    char absolute[kPathBufferSize];
    const char *root = platAbsoluteDir(dir, absolute, sizeof absolute) ? absolute : dir;
    char *copy = mapStrDup(root);
    mapFree(InstallRoot);
    InstallRoot = copy;
}

// Cuts path at its last '/' that stands at index 1 or later; false when there is none.
static bool cutToDirectory(char *path) {
    char *slash = strrchr(path, '/');
    if (!slash || slash == path) return false;
    *slash = '\0';
    return true;
}

static void slashesForward(char *path) {
    for (char *p = path; *p; ++p) {
        if (*p == '\\') *p = '/';
    }
}

static void replaceToolName(const char *name) {
    char *copy = mapStrDup(name);
    mapFree(ToolName);
    ToolName = copy;
}

// Looks for the tool's file along PATH; the first readable non-directory wins.
static void searchPath(const char *pathValue) {
    char *elements = mapStrDup(pathValue);
    const char *toolFile = fsLastComponent(ToolName);
    StrBuf candidate;
    mapSbInit(&candidate);
    for (char *element = elements; *element;) {
        char *next = strchr(element, ';');
        if (next) {
            *next++ = '\0';
        } else {
            next = element + strlen(element);
        }
        sbFormat(&candidate, "%s/%s", element, toolFile);
        if (mapIsReadable(candidate.data) && !fsIsDir(candidate.data)) {
            replaceToolName(candidate.data);
            if (cutToDirectory(candidate.data)) SetInstallRoot(candidate.data);
            break;
        }
        element = next;
    }
    sbRelease(&candidate);
    mapFree(elements);
}

void FindInstallRoot(char *executablePath, const char *tool) {
    slashesForward(executablePath);
    if (cutToDirectory(executablePath)) SetInstallRoot(executablePath);
    replaceToolName(tool ? tool : "");
    if (!InstallRoot) {
        SetInstallRoot(".");
        if (const char *path = platGetenv("PATH")) searchPath(path);
    }
    if (const char *override = platGetenv("TARVOS_OVERRIDE")) {
        char *root = mapStrDup(override);
        slashesForward(root);
        SetInstallRoot(root);
        mapFree(root);
    }
}

void EnsureInstallRoot(const char *tool) {
    if (InstallRoot) return;
    char executable[kPathBufferSize];
    if (platExecutablePath(executable, sizeof executable) != 0) executable[0] = '\0';
    FindInstallRoot(executable, tool);
    StrBuf assignment;
    mapSbInit(&assignment);
    sbFormat(&assignment, "TARVOS=%s", InstallRoot);
    TarvosAssignment = mapStrDup(assignment.data);
    sbRelease(&assignment);
    platPutenv(TarvosAssignment);
}
