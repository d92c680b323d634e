/*
 * Exercises message formatting, reporting and the name tables over the shared MessageTable. Pure
 * formatting goes through msgFormat via variadic helpers that package their arguments as a
 * va_list. The Messages fixture first names the tool and clears errno and the platform error code,
 * so tags read "tarnel-N" and MSG_SYSERR appends nothing by accident. Tests that depend on
 * process-wide state (no tool yet, changed row state, environment variables) run their body
 * through KOV_RUN_CHILD and compare the text it collects in out, so those changes do not carry
 * into other tests.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "msg/msg.h"
#include "platform/platform.h"
#include "support/child.h"
#include "support/tempdir.h"

namespace {

// Returns the text msgFormat builds for id under flags, or "<null>" when it returns null, as it
// does for a suppressed row; the level it reports is discarded.
std::string format(int id, unsigned flags, ...) {
    va_list args;
    va_start(args, flags);
    int level = -1;
    const char *text = msgFormat(id, &level, flags, args);
    va_end(args);
    return text ? text : "<null>";
}

// Same call as format, but keeps only the level msgFormat writes out, which reflects any level
// override in flags.
int levelOf(int id, unsigned flags, ...) {
    va_list args;
    va_start(args, flags);
    int level = -1;
    msgFormat(id, &level, flags, args);
    va_end(args);
    return level;
}

// Builds the suffix MSG_SYSERR appends for an errno value: the strerror text, then the name from
// msgErrnoName, ending for example "(errno = ENOENT)\n".
std::string errnoSuffix(int err) {
    return std::string(std::strerror(err)) + ". (errno = " + msgErrnoName(err) + ")\n";
}

// The library identifies itself before it issues anything.
class Messages : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a tool, the tag holds only the number, as the "(25) " output in
        // ToolIdentityAndTags shows.
        msgSetTool(MSG_TOOL_TARNEL);
        errno = 0;
        platSetLastError(0);
    }
};

// Body of MSGID_LIB_ACCESS (number 19) with arguments "w" and "x"; each case below only adds or
// drops the level and tag in front of it.
const std::string kAccess = "Failed to access library 'w' at \"x\".\n";

}  // namespace

TEST_F(Messages, LevelAndTagParts) {
    struct Case {
        unsigned flags;
        std::string want;
    } cases[] = {
        {0, "** Error: (tarnel-19) " + kAccess},
        {MSG_NO_LEVEL, "(tarnel-19) " + kAccess},
        {MSG_NO_TAG, "** Error: " + kAccess},
        {MSG_NO_LEVEL | MSG_NO_TAG, kAccess},
        {MSG_STRIP_NL, "** Error: (tarnel-19) Failed to access library 'w' at \"x\"."},
        {MSG_AS_WARNING, "** Warning: (tarnel-19) " + kAccess},
        {MSG_AS_INTERNAL, "** INTERNAL ERROR: (tarnel-19) " + kAccess},
        // The first level flag in the order Note ... INTERNAL ERROR wins.
        {MSG_AS_FATAL | MSG_AS_NOTE, "** Note: (tarnel-19) " + kAccess},
        {MSG_AS_INTERNAL | MSG_AS_FATAL | MSG_AS_ERROR, "** Error: (tarnel-19) " + kAccess},
        {MSG_AS_INTERNAL | MSG_AS_FATAL, "** Fatal: (tarnel-19) " + kAccess},
        // No errno and no system error code: nothing is appended.
        {MSG_SYSERR, "** Error: (tarnel-19) " + kAccess},
    };
    // Flags are printed in hex on failure to tell the cases apart.
    for (const Case &c : cases) {
        EXPECT_EQ(format(MSGID_LIB_ACCESS, c.flags, "w", "x"), c.want) << std::hex << c.flags;
    }
    // The reported level follows an override flag, while MSGID_MEM_BAD_POINTER is Fatal from its
    // own row with no flag.
    EXPECT_EQ(levelOf(MSGID_LIB_ACCESS, 0, "w", "x"), MSG_ERROR);
    EXPECT_EQ(levelOf(MSGID_LIB_ACCESS, MSG_AS_FATAL, "w", "x"), MSG_FATAL);
    EXPECT_EQ(levelOf(MSGID_MEM_BAD_POINTER, 0), MSG_FATAL);
}

TEST_F(Messages, ErrnoSuffixReportsTheCallersErrno) {
    // The check after the call shows that formatting leaves the caller's errno as it was.
    errno = ENOENT;
    EXPECT_EQ(format(MSGID_UNABLE_CHDIR, MSG_SYSERR, "/no/such"),
              "** Error: (tarnel-23) Unable to change to directory path \"/no/such\".\n" +
                  errnoSuffix(ENOENT));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_STREQ(msgErrnoName(ENOENT), "ENOENT");

    // Only the last newline goes, also after the suffix.
    errno = EACCES;
    std::string suffix = errnoSuffix(EACCES);
    // MSG_STRIP_NL removes only the final newline, so the newline ending the message body still
    // separates text and suffix.
    EXPECT_EQ(format(MSGID_UNABLE_CHDIR, MSG_SYSERR | MSG_STRIP_NL, "d"),
              "** Error: (tarnel-23) Unable to change to directory path \"d\".\n" +
                  suffix.substr(0, suffix.size() - 1));
    EXPECT_EQ(errno, EACCES);
}

TEST_F(Messages, SystemErrorCodeWithoutErrno) {
#if defined(_WIN32)
    // With errno clear, MSG_SYSERR falls back to the system error code, and the suffix names it as
    // "(GetLastError() = 2)".
    platSetLastError(2);
    // The text comes from platErrorText and is freed through platFreeErrorText once the expected
    // string is built.
    char *text = platErrorText(2);
    ASSERT_NE(text, nullptr);
    std::string want = std::string(
                           "** Error: (tarnel-23) Unable to change to directory path "
                           "\"d\".\n") +
                       text + ". (GetLastError() = 2)\n";
    platFreeErrorText(text);
    EXPECT_EQ(format(MSGID_UNABLE_CHDIR, MSG_SYSERR, "d"), want);

    // A code the system has no text for still gives a well-formed suffix.
    platSetLastError(717020913);
    EXPECT_EQ(format(MSGID_UNABLE_EXPAND, MSG_SYSERR, "$X"),
              "** Error: (tarnel-21) Unable to expand \"$X\".\n717020913. (GetLastError() = "
              "717020913)\n");
#else
    // On other platforms this only checks that the fixture left the system error code at zero.
    EXPECT_EQ(platLastError(), 0ul);
#endif
}

TEST_F(Messages, OutOfRangeIdIsReportedNotRead) {
    // An id equal to kMessageCount (2670) or below zero gets an internal-error line naming the
    // index instead of a table read.
    EXPECT_EQ(format(kMessageCount, 0),
              "** INTERNAL ERROR: Cannot get message for index 2670. (No such message.)\n");
    EXPECT_EQ(format(-1, 0),
              "** INTERNAL ERROR: Cannot get message for index -1. (No such message.)\n");
    // Out-of-range ids count as not suppressed.
    EXPECT_EQ(msgIsSuppressed(-5), 0);
}

TEST_F(Messages, EffectiveLevel) {
    // Fields here are text, auxText, number, state, group and level; state 2 pins a row's own
    // level against override flags, so fixed stays Warning under MSG_AS_NOTE.
    MessageEntry fixed{"t\n", "", 7, 2, 0, MSG_WARNING};
    MessageEntry plain{"t\n", "", 7, 0, 0, MSG_WARNING};
    MessageEntry none{nullptr, nullptr, -1, 0, 0, MSG_FATAL};
    struct Case {
        const MessageEntry *row;
        unsigned flags;
        int result, level;
    } cases[] = {
        {&fixed, MSG_AS_NOTE, 0, MSG_WARNING}, {&plain, MSG_AS_NOTE, 0, MSG_NOTE},
        {&plain, 0, 0, MSG_WARNING},           {&plain, 0x80000, 0, MSG_WARNING},
        {&plain, MSG_AS_FATAL, 0, MSG_FATAL},  {&none, MSG_AS_ERROR, 1, 99},
    };
    // An unrelated flag such as 0x80000 leaves the row's level; the sentinel row, with null text,
    // returns 1 and leaves level at its starting 99.
    for (const Case &c : cases) {
        int level = 99;
        EXPECT_EQ(msgEffectiveLevel(c.row, c.flags, &level), c.result);
        EXPECT_EQ(level, c.level);
    }
    // State 3 (suppressed with bit 1) is not a user-fixed level.
    MessageEntry both{"t\n", "", 7, 3, 0, MSG_WARNING};
    int level = 99;
    // MSG_AS_ERROR still overrides the row's Warning level here.
    msgEffectiveLevel(&both, MSG_AS_ERROR, &level);
    EXPECT_EQ(level, MSG_ERROR);
}

TEST(MessageNames, Tables) {
    const char *levels[] = {"Note", "Warning", "Error", "Fatal", "INTERNAL ERROR"};
    // Levels 0 to 4 run from Note to INTERNAL ERROR; any other value maps to one placeholder.
    for (int l = 0; l < 5; ++l) EXPECT_STREQ(msgLevelName(l), levels[l]);
    EXPECT_STREQ(msgLevelName(5), "<UNKNOWN level>");
    EXPECT_STREQ(msgLevelName(-1), "<UNKNOWN level>");

    const char *groups[] = {"",    "FLI",  "PLI", "SDF", "VCD",    "VITAL",
                            "QRF", "TCHK", "PA",  "PA",  "DISPLAY"};
    // Group 0 has an empty name and groups 8 and 9 share one.
    for (int g = 0; g <= 10; ++g) EXPECT_STREQ(msgGroupName(g), groups[g]);
    EXPECT_STREQ(msgGroupName(11), "<UNKNOWN group>");

    struct Named {
        int value;
        const char *name;
    } named[] = {
        {EPERM, "EPERM"},     {ENOENT, "ENOENT"},   {EINTR, "EINTR"},
        {EBADF, "EBADF"},     {EAGAIN, "EAGAIN"},   {ENOMEM, "ENOMEM"},
        {EACCES, "EACCES"},   {EEXIST, "EEXIST"},   {EXDEV, "EXDEV"},
        {ENOTDIR, "ENOTDIR"}, {EISDIR, "EISDIR"},   {EINVAL, "EINVAL"},
        {ENOSPC, "ENOSPC"},   {ESPIPE, "ESPIPE"},   {EROFS, "EROFS"},
        {ERANGE, "ERANGE"},   {EDEADLK, "EDEADLK"}, {ENAMETOOLONG, "ENAMETOOLONG"},
    };
    for (const Named &n : named) EXPECT_STREQ(msgErrnoName(n.value), n.name) << n.value;
    // Values with no name in the table come back as decimal text, including zero and negatives.
    EXPECT_STREQ(msgErrnoName(15), "15");
    EXPECT_STREQ(msgErrnoName(0), "0");
    EXPECT_STREQ(msgErrnoName(-7), "-7");
    EXPECT_STREQ(msgErrnoName(123456), "123456");
}

TEST(MessageState, ToolIdentityAndTags) {
    std::string out;
    // The child prints the name of each tool 0 to 25: tool 0 gives an empty name and 25 the
    // unknown placeholder. It then shows that the tag is "(N) " without a tool, "(tarnel-N) " with
    // one, and that a row in group 5 carries the group name between tool and number.
    KOV_RUN_CHILD(0, out, {
        int grouped = -1;
        for (int id = 0; id < kMessageCount && grouped < 0; ++id) {
            if (MessageTable[id].group == 5) grouped = id;
        }
        for (int tool = 0; tool <= 25; ++tool) {
            msgSetTool(tool);
            std::printf("%s|", msgToolName());
        }
        std::printf("\n");
        msgSetTool(0);
        std::printf("%s", msgTag(24));
        std::printf("%s\n", msgTag(41));
        msgSetTool(MSG_TOOL_TARNEL);
        std::printf("%s\n", msgTag(24));
        std::printf("%s=%d\n", msgTag(grouped), MessageTable[grouped].number);
    });
    // The parent repeats the search because the child's variable lives only inside its block; the
    // number found fills the expected text.
    int grouped = -1;
    for (int id = 0; id < kMessageCount && grouped < 0; ++id) {
        if (MessageTable[id].group == 5) grouped = id;
    }
    ASSERT_GE(grouped, 0);
    int n = MessageTable[grouped].number;
    EXPECT_EQ(out,
              "|gorsent|fennick|tessal|tarnel|wendo|sorla|lurgan|quentor|quopa|daskin|brevin|"
              "ambrel|brisko|sabrel|plexa|oskel|dorrin|hestal|pivane|yarrow|crombel|ostrel|"
              "fendary|lupwin|<UNKNOWN tool>|\n"
              "(25) (42) \n(tarnel-25) \n(tarnel-VITAL-" +
                  std::to_string(n) + ") =" + std::to_string(n) + "\n");
}

TEST(MessageState, NotInitialized) {
    std::string out;
    // With no msgSetTool call, msgReport prints an Error line naming index 18 and the
    // uninitialized state instead of the message, and msgIsSuppressed returns 0 even though the
    // row's state is set.
    KOV_RUN_CHILD(0, out, {
        msgReport(MSGID_LIB_ACCESS, MSG_SYSERR, "w", "x");
        // Suppression needs an initialized system.
        MessageTable[MSGID_LIB_ACCESS].state = 1;
        std::printf("%d\n", msgIsSuppressed(MSGID_LIB_ACCESS));
    });
    EXPECT_EQ(out,
              "** Error: Cannot get message for index 18. (Message system not initialized.)\n0\n");
}

TEST(MessageState, OutputStreamsAndPlainLines) {
    std::string out;
    // MSG_ALSO_STDOUT puts the line into out twice and MSG_STDOUT_ONLY once. msgPrintPlain writes
    // its format with no tag added, and after MSG_STRIP_NL the next "|" continues the same line.
    KOV_RUN_CHILD(0, out, {
        msgSetTool(MSG_TOOL_TARNEL);
        msgReport(MSGID_UNABLE_EXPAND, MSG_ALSO_STDOUT, "$A");
        msgReport(MSGID_UNABLE_EXPAND, MSG_STDOUT_ONLY | MSG_NO_LEVEL, "$B");
        msgPrintPlain("** Warning: %s %d\n", "plain", 3);
        msgReport(MSGID_UNABLE_EXPAND, MSG_NO_TAG | MSG_STRIP_NL, "$C");
        msgPrintPlain("|\n");
    });
    EXPECT_EQ(out,
              "** Error: (tarnel-21) Unable to expand \"$A\".\n"
              "** Error: (tarnel-21) Unable to expand \"$A\".\n"
              "(tarnel-21) Unable to expand \"$B\".\n"
              "** Warning: plain 3\n"
              "** Error: Unable to expand \"$C\".|\n");
}

TEST(MessageState, SuppressedAndUserFixedRows) {
    std::string out;
    // State 1 silences msgReport and makes msgFormat return null. State 2 keeps the row's Error
    // level, so MSG_AS_NOTE is ignored.
    KOV_RUN_CHILD(0, out, {
        msgSetTool(MSG_TOOL_TARNEL);
        MessageTable[MSGID_UNABLE_EXPAND].state = 1;
        msgReport(MSGID_UNABLE_EXPAND, 0, "$A");
        std::printf("%d %s\n", msgIsSuppressed(MSGID_UNABLE_EXPAND),
                    format(MSGID_UNABLE_EXPAND, 0, "$A").c_str());
        MessageTable[MSGID_UNABLE_EXPAND].state = 2;
        msgReport(MSGID_UNABLE_EXPAND, MSG_AS_NOTE, "$B");
    });
    EXPECT_EQ(out, "1 <null>\n** Error: (tarnel-21) Unable to expand \"$B\".\n");
}

namespace {

// An installation beside which the sibling product's index exists.
std::string siblingInstall() {
    // Returns root/bin, the value given to TARVOS; the sibling's index file sits at
    // ../tcl/oskel/.index from there, and only its existence matters, since it is written empty.
    std::string root = kovtest::tempPath("inst");
    std::filesystem::create_directories(root + "/bin");
    std::filesystem::create_directories(root + "/tcl/oskel");
    kovtest::writeFile(root + "/tcl/oskel/.index", "");
    return root + "/bin";
}

}  // namespace

TEST(MessageState, SiblingProductRenamesFormatTextsOnly) {
    std::string bin = siblingInstall();
    // Declared outside the child block so the string stays alive for platPutenv inside it.
    std::string assignment = "TARVOS=" + bin;
    std::string out;
    // With TARVOS pointing at the install, the library-format name in the message text is replaced
    // while the tag stays "tarnel-42". The report leaves errno at EINTR. After TARVOS is unset,
    // the second report still uses the replaced name, and msgSiblingProduct then prints 0.
    KOV_RUN_CHILD(0, out, {
        platPutenv(const_cast<char *>(assignment.c_str()));
        msgSetTool(MSG_TOOL_TARNEL);
        errno = EINTR;
        msgReport(MSGID_UNSUPPORTED_FORMAT, 0, "/lib/Tervane", 4);
        std::printf("%d\n", errno == EINTR);
        // Decided once: a later change of the variable does not count.
        platUnsetenv("TARVOS");
        msgReport(MSGID_UNSUPPORTED_FORMAT, MSG_NO_LEVEL | MSG_NO_TAG, "y", 5);
        std::printf("%d\n", msgSiblingProduct());
    });
    EXPECT_EQ(out,
              "** Error: (tarnel-42) Unsupported Orrilux library format for \"/lib/Tervane\". "
              "(Format: 4)\n1\nUnsupported Orrilux library format for \"y\". (Format: 5)\n0\n");
}

TEST(MessageState, OwnProductWithoutTheSiblingIndex) {
    std::string bin = siblingInstall();
    struct Case {
        std::string tarvos;
    } cases[] = {{""}, {bin + "/nowhere"}, {kovtest::tempPath("missing")}};
    // An empty value, a missing directory under bin and a missing temp path all lack the sibling
    // index, so the text keeps its own library-format name.
    for (const Case &c : cases) {
        std::string assignment = "TARVOS=" + c.tarvos;
        std::string out;
        KOV_RUN_CHILD(0, out, {
            platPutenv(const_cast<char *>(assignment.c_str()));
            msgSetTool(MSG_TOOL_TARNEL);
            // The caller's errno and system error code survive the product test.
            errno = 0;
            platSetLastError(0);
            msgReport(MSGID_UNSUPPORTED_FORMAT, MSG_SYSERR, "z", 9);
        });
        // MSG_SYSERR with both codes at zero appends nothing, so the product check has left errno
        // and the system error code unchanged.
        EXPECT_EQ(out,
                  "** Error: (tarnel-42) Unsupported Tervane library format for \"z\". "
                  "(Format: 9)\n")
            << c.tarvos;
    }
}
