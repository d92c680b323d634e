// tarnel ar ARCHIVE list|cat|put|rm|compact|stat: looks into and changes archive files
// through the library's stream layer.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "kovar.h"
#include "tarnel.h"

namespace {

struct ArOptions {
    std::string archive;
    std::string member;
    std::string file = "-";
    bool listJson = false;
    bool statJson = false;
};

void binaryMode(FILE *f) {
#ifdef _WIN32
    _setmode(_fileno(f), _O_BINARY);
#else
    (void)f;
#endif
}

std::string memberPath(const ArOptions &o) {
    return o.archive + "/" + o.member;
}

// Why the last call of the stream layer failed, in words (status numbers with --verbose).
std::string why(const Tool &tool, int status) {
    KovarFailure f{};
    kovarGetLastFailure(&f);
    std::string text;
    int reason = f.reason;
    // An archive opened for update is not created, and its absence is told by the status alone.
    if (reason == KOVAR_WHY_NONE && (status == KOVAR_NOT_OPEN || status == KOVAR_UNLINK_FAILED))
        reason = KOVAR_WHY_MISSING;
    switch (status == KOVAR_LOCKED ? -1 : reason) {
        case -1:
            text = "another process kept it locked for the whole wait (KOV_LOCK_TIMEOUT)";
            break;
        case KOVAR_WHY_MISSING:
            text = "it does not exist";
            break;
        case KOVAR_WHY_NO_PERMISSION:
            text = "permission denied";
            break;
        case KOVAR_WHY_NOT_AN_ARCHIVE:
            text = std::string("it is not an archive (") + f.detail + ")";
            break;
        case KOVAR_WHY_DAMAGED:
            text = "it is damaged at offset " + std::to_string(static_cast<long long>(f.offset)) +
                   ": " + f.detail;
            break;
        case KOVAR_WHY_NO_MEMBER:
            text = std::string("it has no member '") + (*f.member ? f.member : "?") + "'";
            break;
        case KOVAR_WHY_BUSY:
            text = "it is already open for writing";
            break;
        default:
            text = *f.detail ? f.detail : "the stream layer failed";
            if (f.sysText && *f.sysText) text += std::string(": ") + f.sysText;
    }
    if (tool.verbose) text += " (status " + std::to_string(status) + ")";
    return text;
}

// The archive opened without a current member; null (with the failure reported) otherwise.
ArchiveStream *openArchive(Tool &tool, const ArOptions &o, int mode) {
    int st = 0;
    kovarClearLastFailure();
    ArchiveStream *h = kovarOpenArchiveFile(o.archive.c_str(), mode, &st);
    if (!h)
        tool.fail(TARNEL_FAILED, "cannot open the archive %s: %s", o.archive.c_str(),
                  why(tool, st).c_str());
    return h;
}

void runList(Tool &tool, const ArOptions &o) {
    ArchiveStream *h = openArchive(tool, o, KOVAR_READ);
    if (!h) return;
    KovarMemberList *list = kovarListMembers(h, KOVAR_LIST_WITH_JUNK);
    kovarCloseArchive(h);
    Json members = Json::array();
    for (int i = 0; i < kovarCountMembers(list); ++i) {
        const char *name = kovarGetMemberName(list, i);
        const long long size = kovarGetMemberSize(list, i);
        const long long date = kovarGetMemberDate(list, i);
        const bool junk = kovarIsJunkMember(list, i) != 0;
        if (o.listJson)
            members.push_back({{"name", name},
                               {"size", size},
                               {"junk", junk},
                               {"date", date < 0 ? Json(nullptr) : Json(date)},
                               {"dateIso", date < 0 ? Json(nullptr) : Json(isoTime(date))}});
        else
            std::printf("%12lld  %s%s\n", size, name, junk ? "  (junk)" : "");
    }
    kovarFreeMemberList(list);
    if (!o.listJson) return;
    Json doc = jsonDocument();
    doc["archive"] = o.archive;
    doc["members"] = members;
    jsonEmit(doc);
}

void runStat(Tool &tool, const ArOptions &o) {
    ArchiveStream *h = openArchive(tool, o, KOVAR_READ);
    if (!h) return;
    KovarArchiveStats stats{};
    kovarGetArchiveStats(h, &stats);
    kovarCloseArchive(h);
    const float fraction = static_cast<float>(stats.junkFraction);
    if (o.statJson) {
        Json doc = jsonDocument();
        doc["archive"] = o.archive;
        doc["members"] = stats.members;
        doc["junkMembers"] = stats.junkMembers;
        doc["memberBytes"] = stats.memberBytes;
        doc["junkBytes"] = stats.junkBytes;
        doc["junkFraction"] = fraction;
        jsonEmit(doc);
    } else {
        std::printf(
            "members: %lld\njunk members: %lld\nmember bytes: %lld\njunk bytes: %lld\n"
            "junk fraction: %.4f\n",
            static_cast<long long>(stats.members), static_cast<long long>(stats.junkMembers),
            static_cast<long long>(stats.memberBytes), static_cast<long long>(stats.junkBytes),
            static_cast<double>(fraction));
    }
}

void runCat(Tool &tool, const ArOptions &o) {
    kovarClearLastFailure();
    FILE *in = kovarFOpen(memberPath(o).c_str(), "rb", 1);
    // Standard output carries the member's bytes: nothing else goes there.
    if (!in) {
        tool.fail(TARNEL_FAILED, "cannot read the member %s of %s: %s", o.member.c_str(),
                  o.archive.c_str(), why(tool, -6).c_str());
        return;
    }
    std::fflush(stdout);
    binaryMode(stdout);
    std::vector<char> buf(32768);
    int n;
    while ((n = kovarFRead(buf.data(), 1, static_cast<uint32_t>(buf.size()), in)) > 0)
        std::fwrite(buf.data(), 1, static_cast<size_t>(n), stdout);
    std::fflush(stdout);
    kovarFClose(in);
}

void runPut(Tool &tool, const ArOptions &o) {
    FILE *in = o.file == "-" ? stdin : std::fopen(o.file.c_str(), "rb");
    if (!in) {
        tool.fail(TARNEL_FAILED, "cannot read %s", o.file.c_str());
        return;
    }
    if (in == stdin) binaryMode(stdin);
    int st = 0;
    kovarClearLastFailure();
    ArchiveStream *h = kovarOpen(memberPath(o).c_str(), 1, KOVAR_UPDATE, 0, &st);
    if (!h) {
        tool.fail(TARNEL_FAILED, "cannot write the member %s of %s: %s", o.member.c_str(),
                  o.archive.c_str(), why(tool, st).c_str());
    } else {
        std::vector<char> buf(32768);
        size_t n;
        bool ok = true;
        while (ok && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0)
            ok = kovarWrite(h, buf.data(), 1, static_cast<uint32_t>(n)) == static_cast<int>(n);
        if (!ok || std::ferror(in)) {
            // Part of the bytes is no member: the archive keeps what it had.
            kovarAbandon(h);
            tool.fail(TARNEL_FAILED, "writing %s failed; the archive is unchanged",
                      o.member.c_str());
        } else if ((st = kovarClose(h)) != KOVAR_OK) {
            tool.fail(TARNEL_FAILED,
                      "the member %s could not be completed: %s; the archive is "
                      "unchanged",
                      o.member.c_str(), why(tool, st).c_str());
        }
    }
    if (in != stdin) std::fclose(in);
}

void runRm(Tool &tool, const ArOptions &o) {
    ArchiveStream *h = openArchive(tool, o, KOVAR_UPDATE);
    if (!h) return;
    kovarClearLastFailure();
    int st = kovarRemoveMember(h, o.member.c_str());
    if (st == KOVAR_NO_MEMBER)
        tool.fail(TARNEL_FAILED, "%s has no member %s", o.archive.c_str(), o.member.c_str());
    else if (st != KOVAR_OK)
        tool.fail(TARNEL_FAILED, "removing %s failed: %s", o.member.c_str(), why(tool, st).c_str());
    kovarCloseArchive(h);
}

void runCompact(Tool &tool, const ArOptions &o) {
    ArchiveStream *h = openArchive(tool, o, KOVAR_UPDATE);
    if (!h) return;
    kovarClearLastFailure();
    int st = kovarCompactArchive(h);
    if (st != KOVAR_OK)
        tool.fail(TARNEL_FAILED, "compacting %s failed: %s; the archive is as it was",
                  o.archive.c_str(), why(tool, st).c_str());
}

}  // namespace

void addArCommand(CLI::App &app, Tool &tool) {
    auto o = std::make_shared<ArOptions>();
    CLI::App *ar = app.add_subcommand("ar", "Look into and change an archive file");
    setUsage(ar, "tarnel ar ARCHIVE list|cat|put|rm|compact|stat [ARGUMENTS]");
    ar->add_option("archive", o->archive, "The archive file")->required()->type_name("");
    ar->require_subcommand(1);

    auto command = [&tool, o](CLI::App *parent, const char *name, const char *help,
                              const char *usage, void (*run)(Tool &, const ArOptions &)) {
        CLI::App *sub = parent->add_subcommand(name, help);
        setUsage(sub, usage);
        sub->callback([&tool, o, run, name] {
            tool.begin((std::string("ar ") + name).c_str());
            run(tool, *o);
        });
        return sub;
    };
    CLI::App *listCmd = command(ar, "list", "List the members: size, name, junk marked",
                                "tarnel ar ARCHIVE list [--json]", runList);
    addJsonFlag(listCmd, o->listJson);
    CLI::App *catCmd = command(ar, "cat", "Write a member's bytes to standard output",
                               "tarnel ar ARCHIVE cat MEMBER", runCat);
    catCmd->add_option("member", o->member, "Member name")->required()->type_name("");
    CLI::App *putCmd =
        command(ar, "put", "Write a member from FILE or standard input (replaces it)",
                "tarnel ar ARCHIVE put MEMBER [FILE|-]", runPut);
    putCmd->add_option("member", o->member, "Member name")->required()->type_name("");
    putCmd->add_option("file", o->file, "Input file, or - for standard input")->type_name("");
    CLI::App *rmCmd =
        command(ar, "rm", "Turn a member into junk", "tarnel ar ARCHIVE rm MEMBER", runRm);
    rmCmd->add_option("member", o->member, "Member name")->required()->type_name("");
    command(ar, "compact", "Copy the live members into a fresh archive",
            "tarnel ar ARCHIVE compact", runCompact);
    CLI::App *statCmd = command(ar, "stat", "Members, junk bytes and junk fraction",
                                "tarnel ar ARCHIVE stat [--json]", runStat);
    addJsonFlag(statCmd, o->statJson);
}
