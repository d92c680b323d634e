// tarnel ar ARCHIVE list|cat|put|rm|compact|stat: looks into and changes archive files
// through the library's stream layer.

#include "cmd_ar.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "kovar.h"

namespace {

// Options shared by every ar action; each action reads only the fields it needs. file defaults to
// "-", which means standard input.
struct ArOptions {
    std::string archive;
    std::string member;
    std::string file = "-";
    // list and stat each get their own JSON flag, because each flag is added to its own
    // subcommand.
    bool listJson = false;
    bool statJson = false;
};

// On Windows the standard streams default to text mode, which would alter line ends in member
// bytes. Elsewhere there is nothing to change.
void binaryMode(FILE *f) {
#ifdef _WIN32
    _setmode(_fileno(f), _O_BINARY);
#else
    (void)f;
#endif
}

// The stream layer addresses a member by the archive path, a slash and the member name: archive
// x.ar and member top give x.ar/top.
std::string memberPath(const ArOptions &o) {
    return o.archive + "/" + o.member;
}

// The archive opened without a current member; null (with the failure reported) otherwise.
ArchiveStream *openArchive(Tool &tool, const ArOptions &o, int mode) {
    // st receives the library's status code, which the failure message quotes.
    int st = 0;
    ArchiveStream *h = kovarOpenArchiveFile(o.archive.c_str(), mode, &st);
    if (!h) tool.fail(TARNEL_FAILED, "cannot open archive %s (status %d)", o.archive.c_str(), st);
    return h;
}

void runList(Tool &tool, const ArOptions &o) {
    // jsonBegin runs before the archive is opened, so it also runs when the open fails and the
    // failure is reported.
    if (o.listJson) jsonBegin();
    ArchiveStream *h = openArchive(tool, o, KOVAR_READ);
    if (!h) return;
    // The list is taken with junk members included. It is read after the archive is closed and is
    // freed separately at the end.
    KovarMemberList *list = kovarListMembers(h, KOVAR_LIST_WITH_JUNK);
    kovarCloseArchive(h);
    nlohmann::json members = nlohmann::json::array();
    for (int i = 0; i < kovarCountMembers(list); ++i) {
        const char *name = kovarGetMemberName(list, i);
        const long long size = kovarGetMemberSize(list, i);
        const bool junk = kovarIsJunkMember(list, i) != 0;
        // Text lines give the size right-aligned in 12 columns, then the name, then "  (junk)" for
        // junk members.
        if (o.listJson)
            members.push_back({{"name", name}, {"size", size}, {"junk", junk}});
        else
            std::printf("%12lld  %s%s\n", size, name, junk ? "  (junk)" : "");
    }
    kovarFreeMemberList(list);
    if (o.listJson) jsonEmit({{"archive", o.archive}, {"members", members}});
}

void runStat(Tool &tool, const ArOptions &o) {
    if (o.statJson) jsonBegin();
    ArchiveStream *h = openArchive(tool, o, KOVAR_READ);
    if (!h) return;
    KovarArchiveStats stats{};
    kovarGetArchiveStats(h, &stats);
    kovarCloseArchive(h);
    // Counts are narrowed to int, and the junk fraction is carried as a float printed with four
    // decimals, so 0.25 shows as 0.2500.
    const int count = static_cast<int>(stats.members);
    const int junkCount = static_cast<int>(stats.junkMembers);
    const long long total = stats.memberBytes;
    const long long junk = stats.junkBytes;
    const float fraction = static_cast<float>(stats.junkFraction);
    if (o.statJson) {
        jsonEmit({{"archive", o.archive},
                  {"members", count},
                  {"junkMembers", junkCount},
                  {"memberBytes", total},
                  {"junkBytes", junk},
                  {"junkFraction", fraction}});
    } else {
        std::printf(
            "members: %d\njunk members: %d\nmember bytes: %lld\njunk bytes: %lld\n"
            "junk fraction: %.4f\n",
            count, junkCount, total, junk, static_cast<double>(fraction));
    }
}

void runCat(Tool &tool, const ArOptions &o) {
    // The member is read through the stream layer's FILE interface at its archive/member path; a
    // null handle is reported as no such member.
    FILE *in = kovarFOpen(memberPath(o).c_str(), "rb", 1);
    if (!in) {
        tool.fail(TARNEL_FAILED, "no member %s in %s", o.member.c_str(), o.archive.c_str());
        return;
    }
    // Output already buffered is flushed before stdout switches to binary, so it is not written
    // under the new mode.
    std::fflush(stdout);
    binaryMode(stdout);
    std::vector<char> buf(32768);
    int n;
    // Copies 32768 bytes at a time until the read returns 0 or less. The final flush pushes out
    // the last chunk before the member is closed.
    while ((n = kovarFRead(buf.data(), 1, static_cast<uint32_t>(buf.size()), in)) > 0)
        std::fwrite(buf.data(), 1, static_cast<size_t>(n), stdout);
    std::fflush(stdout);
    kovarFClose(in);
}

void runPut(Tool &tool, const ArOptions &o) {
    // With "-" the member comes from standard input, which is switched to binary so its bytes pass
    // unchanged. A named file is opened in binary mode.
    FILE *in = o.file == "-" ? stdin : std::fopen(o.file.c_str(), "rb");
    if (!in) {
        tool.fail(TARNEL_FAILED, "cannot read %s", o.file.c_str());
        return;
    }
    if (in == stdin) binaryMode(stdin);
    int st = 0;
    // The member is opened for update; the help text says put replaces any member of that name.
    ArchiveStream *h = kovarOpen(memberPath(o).c_str(), 1, KOVAR_UPDATE, 0, &st);
    if (!h) {
        tool.fail(TARNEL_FAILED, "cannot write member %s of %s (status %d)", o.member.c_str(),
                  o.archive.c_str(), st);
    } else {
        std::vector<char> buf(32768);
        size_t n;
        bool ok = true;
        // The loop stops at the first short write, and a read error on the input is caught after
        // the loop by ferror.
        while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
            ok = kovarWrite(h, buf.data(), 1, static_cast<uint32_t>(n)) == static_cast<int>(n);
        if (!ok || std::ferror(in)) {
            // Part of the bytes is no member: the archive keeps what it had.
            kovarAbandon(h);
            tool.fail(TARNEL_FAILED, "writing %s failed; the archive is unchanged",
                      o.member.c_str());
        } else if ((st = kovarClose(h)) != KOVAR_OK) {
            tool.fail(TARNEL_FAILED, "closing %s failed (status %d)", o.archive.c_str(), st);
        }
    }
    // Standard input stays open; only a file this function opened is closed.
    if (in != stdin) std::fclose(in);
}

void runRm(Tool &tool, const ArOptions &o) {
    ArchiveStream *h = openArchive(tool, o, KOVAR_UPDATE);
    if (!h) return;
    // A missing member gets its own message, and any other failing status is reported with its
    // number. The archive is closed in every case.
    int st = kovarRemoveMember(h, o.member.c_str());
    if (st == KOVAR_NO_MEMBER)
        tool.fail(TARNEL_FAILED, "no member %s in %s", o.member.c_str(), o.archive.c_str());
    else if (st != KOVAR_OK)
        tool.fail(TARNEL_FAILED, "removing %s failed (status %d)", o.member.c_str(), st);
    kovarCloseArchive(h);
}

void runCompact(Tool &tool, const ArOptions &o) {
    ArchiveStream *h = openArchive(tool, o, KOVAR_UPDATE);
    if (!h) return;
    // rm only marks a member as junk; compaction is the step that leaves junk out of the fresh
    // archive.
    int st = kovarCompactArchive(h);
    if (st != KOVAR_OK)
        tool.fail(TARNEL_FAILED, "compacting %s failed (status %d)", o.archive.c_str(), st);
}

}  // namespace

void addArCommand(CLI::App &app, Tool &tool) {
    // The options live in a shared pointer that every callback captures, so they outlive this
    // function until the parser runs them. tool is captured by reference and must outlive the app.
    auto o = std::make_shared<ArOptions>();
    CLI::App *ar = app.add_subcommand("ar", "Look into and change an archive file");
    ar->add_option("archive", o->archive, "The archive file")->required();
    // Exactly one action must follow the archive name.
    ar->require_subcommand(1);

    // Each action becomes a subcommand whose callback starts the tool's run and then hands the
    // shared options to that action's function.
    auto command = [&tool, o](CLI::App *parent, const char *name, const char *help,
                              void (*run)(Tool &, const ArOptions &)) {
        CLI::App *sub = parent->add_subcommand(name, help);
        sub->callback([&tool, o, run] {
            tool.begin();
            run(tool, *o);
        });
        return sub;
    };
    CLI::App *listCmd = command(ar, "list", "List the members: size, name, junk marked", runList);
    addJsonFlag(listCmd, o->listJson);
    CLI::App *catCmd = command(ar, "cat", "Write a member's bytes to standard output", runCat);
    catCmd->add_option("member", o->member, "Member name")->required();
    CLI::App *putCmd =
        command(ar, "put", "Write a member from FILE or standard input (replaces it)", runPut);
    putCmd->add_option("member", o->member, "Member name")->required();
    // file is optional and keeps its "-" default when left out.
    putCmd->add_option("file", o->file, "Input file, or - for standard input");
    CLI::App *rmCmd = command(ar, "rm", "Turn a member into junk", runRm);
    rmCmd->add_option("member", o->member, "Member name")->required();
    command(ar, "compact", "Copy the live members into a fresh archive", runCompact);
    CLI::App *statCmd = command(ar, "stat", "Members, junk bytes and junk fraction", runStat);
    addJsonFlag(statCmd, o->statJson);
}
