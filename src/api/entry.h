#pragma once

// The steps every export runs on entry, and the way the library-level exports obtain a
// library by name.

struct LibInfo;

// The tool name that the exports give the environment set-up.
constexpr const char *kExportToolName = "tarnel";

// InitEnvironment with the tool name.
void EnterEnvironment();
// msgSetTool with the library's own tool identity.
void EnterMessages();

// Holds the resolver quiet for its lifetime and gives the caller's setting back on every
// path out.
class QuietResolution {
  public:
    QuietResolution();
    ~QuietResolution();
    QuietResolution(const QuietResolution &) = delete;
    QuietResolution &operator=(const QuietResolution &) = delete;

  private:
    int saved_;
};

// The library that name resolves to, as it is open in memory, or read now when it is not
// open; null when the name does not resolve or the library cannot be read. The caller holds
// the resolver quiet.
LibInfo *ObtainLibrary(const char *name);

// Reads the library of directory afresh (any open image of it is freed first), keeping the
// name walk clear of the image that goes away.
LibInfo *RereadLibrary(const char *directory);
