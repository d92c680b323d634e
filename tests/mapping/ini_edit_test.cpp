// Changing one mapping in the text of an initialization file: the reader's rules decide which
// line is the entry, and every other byte stays.

#include <gtest/gtest.h>

#include <string>

#include "mapping/ini_edit.h"

namespace {

// One edit of an initialization file's text: the text before and after it, the name, the value to
// set (null means remove), and the count of entries that were changed or removed.
struct EditCase {
    const char *what;
    const char *before;
    const char *name;
    const char *value;  // null: remove
    const char *after;
    int changed;
};

// Editing an entry keeps its key spelling, the indentation and the line end, while the old value
// and any text after it, such as "; note", are replaced. A new entry goes after the last entry of
// the section, before blank lines, comments and the next header. Removal matches names without
// regard to letter case and counts every entry it removes.
TEST(IniEdit, SetAndRemoveKeepEveryOtherByte) {
    const EditCase cases[] = {
        {"replace keeps the key's spelling, the spacing and the comments",
         "; top\r\n[Library]\r\n  WORK   =\t./old ; note\r\nothers = /x.ini\r\n", "work", "./new",
         "; top\r\n[Library]\r\n  WORK   =\t./new\r\nothers = /x.ini\r\n", 1},
        {"a new entry follows the last entry, before trailing comments and the next section",
         "[library]\nieee = /i\n\n; end\n[vsim]\nx = 1\n", "work", "./w",
         "[library]\nieee = /i\nwork = ./w\n\n; end\n[vsim]\nx = 1\n", 1},
        {"only the first library section counts, and only its first entry of the name",
         "[library]\nwork = a\nwork = b\n[library]\nwork = c\n", "work", "d",
         "[library]\nwork = d\nwork = b\n[library]\nwork = c\n", 1},
        {"an entry without '=' gets one", "[library]\nwork\n", "work", "./w",
         "[library]\nwork = ./w\n", 1},
        {"an empty section gets its first entry after the header", "[library]\n[other]\n", "a",
         "/a", "[library]\na = /a\n[other]\n", 1},
        {"a last line without a line end", "[library]\nieee = /i", "a", "/a",
         "[library]\nieee = /i\na = /a\n", 1},
        {"a header without ']' names no section, so one is added", "[library\nx = 1", "a", "/a",
         "[library\nx = 1\n[library]\na = /a\n", 1},
        {"an empty file", "", "a", "/a", "[library]\na = /a\n", 1},
        {"remove takes every entry of the name in the section",
         "[library]\nA = 1\n; c\na = 2\nb = 3\n", "a", nullptr, "[library]\n; c\nb = 3\n", 2},
        {"remove leaves other sections and comments that look like the name",
         "[x]\na = 1\n[library]\n;a = 2\n", "a", nullptr, "[x]\na = 1\n[library]\n;a = 2\n", 0},
        {"remove of the last line without a line end", "[library]\nb = 1\na = 2", "a", nullptr,
         "[library]\nb = 1\n", 1},
    };
    for (const EditCase &c : cases) {
        // A null value selects removal; any other value is set.
        MappingEdit e = c.value ? SetMappingInText(c.before, c.name, c.value)
                                : RemoveMappingFromText(c.before, c.name);
        EXPECT_EQ(e.text, c.after) << c.what;
        EXPECT_EQ(e.changed, c.changed) << c.what;
    }
}

// A name must read back as the same single key, so it is rejected when it is empty, holds blanks,
// a tab or '=', starts with '[' or ';', or is Others in any letter case; bytes above 127 are
// allowed. A value is rejected when it is empty, has blanks at either end that the reader would
// trim, or contains a line break. ';' and inner blanks are allowed because the reader takes the
// value literally.
TEST(IniEdit, NamesAndValuesThatReadBackUnchanged) {
    for (const char *name : {"work", "sv_std", "my-lib.2", "\xe9t\xe9"})
        EXPECT_TRUE(IsMappableName(name)) << name;
    for (const char *name : {"", "a b", "a=b", "[x", ";x", "Others", "a\tb"})
        EXPECT_FALSE(IsMappableName(name)) << name;
    EXPECT_FALSE(IsMappableName(nullptr));
    for (const char *value : {"./w", "$HOME/lib", "C:\\lib", "a b", "x;y"})
        EXPECT_TRUE(IsMappableValue(value)) << value;
    for (const char *value : {"", " ./w", "./w ", "a\nb", "a\rb"})
        EXPECT_FALSE(IsMappableValue(value)) << value;
}

}  // namespace
