/*
 * Checks the static MessageTable as a whole and row by row. The first test walks every row below
 * kMessageCount, asserting non-null texts, level and group ranges, a clear state and strictly
 * rising numbers. Along the way it counts rows per level, rows in group 0 and rows with a
 * non-empty descriptor, then pins those counts, a few numbers at fixed indexes and the sentinel
 * row after the last message. The second test compares selected rows with their exact texts and
 * ties two named ids to those indexes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "msg/msg.h"

TEST(MessageCatalog, ShapeOfTheCatalog) {
    // levels is indexed by row.level, so the ASSERT range checks must stop the test before an
    // out-of-range level reaches the increment below.
    int levels[5] = {}, groupZero = 0, described = 0;
    for (int id = 0; id < kMessageCount; ++id) {
        const MessageEntry &row = MessageTable[id];
        ASSERT_NE(row.text, nullptr) << id;
        ASSERT_NE(row.auxText, nullptr) << id;
        ASSERT_GE(row.level, MSG_NOTE) << id;
        ASSERT_LE(row.level, MSG_INTERNAL) << id;
        ASSERT_GE(row.group, 0) << id;
        ASSERT_LE(row.group, 10) << id;
        EXPECT_EQ(row.state, 0u) << id;
        if (id > 0) {
            // Strictly rising numbers are unique but need not match the index: index 24 holds 25
            // while index 2432 holds 8487.
            ASSERT_GT(row.number, MessageTable[id - 1].number) << id;
        }
        ++levels[row.level];
        if (row.group == 0) ++groupZero;
        if (*row.auxText) {
            ++described;
            // A file-and-line descriptor goes with a text that starts with that pair.
            if (std::strcmp(row.auxText, "%F%L") == 0) {
                // Eight characters is exactly the length of "%s(%d): ".
                EXPECT_EQ(std::strncmp(row.text, "%s(%d): ", 8), 0) << id;
            }
        }
    }
    EXPECT_EQ(MessageTable[0].number, 1);
    EXPECT_EQ(MessageTable[24].number, 25);
    EXPECT_EQ(MessageTable[2432].number, 8487);
    EXPECT_EQ(MessageTable[kMessageCount - 1].number, 9685);
    EXPECT_EQ(levels[MSG_NOTE], 85);
    EXPECT_EQ(levels[MSG_WARNING], 644);
    EXPECT_EQ(levels[MSG_ERROR], 1629);
    EXPECT_EQ(levels[MSG_FATAL], 298);
    EXPECT_EQ(levels[MSG_INTERNAL], 14);
    EXPECT_EQ(groupZero, 2231);
    EXPECT_EQ(described, 383);

    // Reading index kMessageCount means the table holds one extra row, a sentinel with number -1
    // and null texts.
    const MessageEntry &end = MessageTable[kMessageCount];
    EXPECT_EQ(end.number, -1);
    EXPECT_EQ(end.level, MSG_FATAL);
    EXPECT_EQ(end.text, nullptr);
    EXPECT_EQ(end.auxText, nullptr);
    EXPECT_EQ(end.state, 0u);
    EXPECT_EQ(end.group, 0);
}

TEST(MessageCatalog, RowsTheLibraryIssues) {
    // id is the table index and number the user-visible one; in these rows the number is always
    // the index plus one.
    struct Row {
        int id, number, level;
        const char *text;
    } rows[] = {
        {3, 4, MSG_FATAL,
         "****** Memory allocation failure. *****\nPlease check your system for available memory "
         "and swap space.\n"},
        {4, 5, MSG_FATAL,
         "****** Memory failure. *****\nBad pointer/access type passed to memory subsystem.\n"
         "Pointer may have been previously deallocated.\n"},
        {6, 7, MSG_ERROR, "Failed to open %s file \"%s\" in %s mode.\n"},
        {13, 14, MSG_WARNING, "Failed to open \"%s\" specified by the %s environment variable.\n"},
        {14, 15, MSG_WARNING,
         "Logical library '%s' is mapped to logical library '%s'. Logical libraries must be "
         "mapped to directory paths.\n"},
        {15, 16, MSG_ERROR, "The 'others' clause in \"%s\" is self-referencing.\n"},
        {16, 17, MSG_ERROR, "Recursive reference in 'others' clause in \"%s\" to \"%s\".\n"},
        {17, 18, MSG_WARNING,
         "Environment variable ZUT_LOCATION_MAP does not point to a valid path: \"%s\".\n"},
        {18, 19, MSG_ERROR, "Failed to access library '%s' at \"%s\".\n"},
        {20, 21, MSG_ERROR, "Unable to expand \"%s\".\n"},
        {22, 23, MSG_ERROR, "Unable to change to directory path \"%s\".\n"},
        {41, 42, MSG_ERROR, "Unsupported Tervane library format for \"%s\". (Format: %d)\n"},
    };
    for (const Row &r : rows) {
        const MessageEntry &row = MessageTable[r.id];
        EXPECT_EQ(row.number, r.number) << r.id;
        EXPECT_EQ(row.level, r.level) << r.id;
        EXPECT_STREQ(row.text, r.text) << r.id;
        EXPECT_EQ(row.group, 0) << r.id;
    }
    // Binds the named ids to the indexes checked above, so reordering the table fails here.
    EXPECT_EQ(MSGID_MEM_ALLOC_FAILURE, 3);
    EXPECT_EQ(MSGID_UNSUPPORTED_FORMAT, 41);
}
