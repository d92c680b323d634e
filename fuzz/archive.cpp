// An archive file: its index, its members read back, a put followed by a read-back, and a
// removal followed by a compaction.
//
// The input is the archive file. Every input is written to the same path in a directory
// without a library, so that a close compacts whenever it leaves junk behind; no handle is
// left open between inputs, so each starts from its own file.
//
// What a put or a removal must leave: every other live member, in order, with its bytes (a
// compaction included); the member put, with the bytes written; no member removed but the one
// named.

#include <string>
#include <utility>
#include <vector>

#include "kovar.h"
#include "support.h"

namespace {

struct Member {
    std::string name;
    int64_t size;
    bool operator==(const Member &o) const { return name == o.name && size == o.size; }
};

struct Listing {
    bool read = false;
    std::vector<Member> live;
    std::vector<std::pair<std::string, std::string>> bytes;  // readable names, first copy
};

// A member that can be named in a path: the path splits at its last "/".
bool Addressable(const std::string &name) {
    return !name.empty() && name.find('/') == std::string::npos;
}

std::string ReadMember(const std::string &archive, const std::string &name, int64_t size) {
    FILE *in = kovarFOpen((archive + "/" + name).c_str(), "rb", 1);
    if (!in) fuzz::Fail("a listed member does not open: " + name);
    std::string bytes;
    int c = kovarGetc(in);
    if (c >= 0) bytes.push_back(static_cast<char>(c));
    char chunk[4096];
    for (;;) {
        int n = kovarFRead(chunk, 1, sizeof chunk, in);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        if (n < static_cast<int>(sizeof chunk)) break;
    }
    if (!kovarFEof(in)) fuzz::Fail("a member read to its end is not at its end: " + name);
    kovarFClose(in);
    if (static_cast<int64_t>(bytes.size()) != size)
        fuzz::Fail("a member reads back with another size than listed: " + name);
    if (kovarAccess((archive + "/" + name).c_str(), 0) != 0)
        fuzz::Fail("a listed member is not found: " + name);
    return bytes;
}

Listing List(const std::string &archive) {
    Listing l;
    int status = 0;
    ArchiveStream *h = kovarOpenArchiveFile(archive.c_str(), KOVAR_READ, &status);
    if (!h) return l;
    KovarArchiveStats stats;
    if (kovarGetArchiveStats(h, &stats) != 0) fuzz::Fail("no statistics for an open archive");
    KovarMemberList *list = kovarListMembers(h, KOVAR_LIST_WITH_JUNK);
    int64_t junk = 0;
    for (int i = 0; i < kovarCountMembers(list); ++i) {
        if (kovarIsJunkMember(list, i)) {
            ++junk;
            continue;
        }
        l.live.push_back({kovarGetMemberName(list, i), kovarGetMemberSize(list, i)});
        kovarGetMemberDate(list, i);
    }
    if (kovarCountMembers(list) != stats.members || junk != stats.junkMembers)
        fuzz::Fail("the statistics do not count the listed members");
    kovarFreeMemberList(list);
    kovarCloseArchive(h);
    l.read = true;
    for (const Member &m : l.live) {
        if (!Addressable(m.name)) continue;
        bool seen = false;
        for (const auto &[name, bytes] : l.bytes) seen |= name == m.name;
        if (!seen) l.bytes.emplace_back(m.name, ReadMember(archive, m.name, m.size));
    }
    return l;
}

// The live members of before without those of that name, then the member added (if any).
std::vector<Member> Without(const std::vector<Member> &before, const std::string &name,
                            const Member *added) {
    std::vector<Member> expected;
    for (const Member &m : before)
        if (m.name != name) expected.push_back(m);
    if (added) expected.push_back(*added);
    return expected;
}

void Expect(const Listing &before, const Listing &after, const std::vector<Member> &live,
            const std::string &changed, const std::string &what) {
    if (!after.read) {
        KovarFailure why{};
        kovarGetLastFailure(&why);
        fuzz::Fail(what + " left an archive that does not open: " + why.detail);
    }
    if (after.live != live) {
        auto show = [](const std::vector<Member> &members) {
            std::string text;
            for (const Member &m : members)
                text += " [" + m.name + " " + std::to_string(m.size) + "]";
            return text;
        };
        fuzz::Fail(what + " changed the members: expected" + show(live) + ", found" +
                   show(after.live));
    }
    for (const auto &[name, bytes] : before.bytes) {
        if (name == changed) continue;
        for (const auto &[n, b] : after.bytes)
            if (n == name && b != bytes) fuzz::Fail(what + " changed the bytes of " + name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::QuietLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string archive = fuzz::ScratchPath("arc");
    const std::string input = fuzz::Text(data, size);
    fuzz::WriteFile(archive, input);
    Listing before = List(archive);

    // A put: a new member, one that replaces a member, or one with a long name.
    std::string name = size % 3 == 0   ? "fuzzmember"
                       : size % 3 == 1 ? "a_member_name_longer_than_sixteen"
                                       : "";
    if (name.empty())
        for (const Member &m : before.live)
            if (Addressable(m.name)) {
                name = m.name;
                break;
            }
    if (name.empty()) name = "fuzzmember";
    std::string bytes = input.substr(input.size() > 64 ? input.size() - 64 : 0);
    int status = 0;
    ArchiveStream *out = kovarOpen((archive + "/" + name).c_str(), 1, KOVAR_UPDATE, 0, &status);
    if (out) {
        int n = bytes.empty()
                    ? 0
                    : kovarWrite(out, bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
        status = kovarClose(out);
        if (n == static_cast<int>(bytes.size()) && status == KOVAR_OK && before.read) {
            Listing after = List(archive);
            Member added{name, static_cast<int64_t>(bytes.size())};
            Expect(before, after, Without(before.live, name, &added), name, "a put");
            for (const auto &[n2, b] : after.bytes)
                if (n2 == name && b != bytes) fuzz::Fail("the member put reads back otherwise");
            before = after;
        }
    }

    // A removal, then a compaction.
    if (!before.read || before.live.empty()) return 0;
    const std::string removed = before.live[size % before.live.size()].name;
    ArchiveStream *h = kovarOpenArchiveFile(archive.c_str(), KOVAR_UPDATE, &status);
    if (!h) return 0;
    status = kovarRemoveMember(h, removed.c_str());
    int compacted = kovarCompactArchive(h);
    if (status == KOVAR_OK) {
        Listing after = List(archive);
        Expect(before, after, Without(before.live, removed, nullptr), removed,
               (compacted == KOVAR_OK ? "a compaction after removing " : "removing ") + removed);
    }
    return 0;
}
