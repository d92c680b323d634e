#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "info_fixture.h"
#include "libinfo/libinfo.h"
#include "libinfo/property_store.h"
#include "libinfo/unit_index.h"
#include "support/tempdir.h"

// The hash indexes under the library model with many entries: growth, removals in a
// scattered order, and the laying out again that clears removal marks.

namespace {

// Visits 0..n-1 in a scattered order (n not a multiple of 7919).
template <typename Visit>
void Scattered(int n, Visit visit) {
    for (long i = 0; i < n; ++i) visit(static_cast<int>((i * 7919) % n));
}

TEST(PropertyStoreAtScale, InterningSurvivesGrowthAndRemoval) {
    constexpr int kValues = 30000;
    auto text = [](int i) {
        return "/src/block_" + std::to_string(i % 97) + "/u" + std::to_string(i);
    };
    std::vector<Property *> held(kValues);
    for (int i = 0; i < kValues; ++i) held[i] = InternString(LIB_SOURCE, text(i).c_str());
    // Every other value loses its only reference, in a scattered order.
    Scattered(kValues, [&](int i) {
        if (i % 2) {
            ReleaseProperty(held[i]);
            held[i] = nullptr;
        }
    });
    // Many new values lay the slots out again, over the removal marks.
    std::vector<Property *> more;
    for (int i = 0; i < 2 * kValues; ++i)
        more.push_back(InternString(LIB_VERSION, text(i).c_str()));
    for (int i = 0; i < kValues; ++i) {
        Property *p = InternString(LIB_SOURCE, text(i).c_str());
        if (held[i]) {
            EXPECT_EQ(p, held[i]) << i;
            EXPECT_EQ(p->refCount, 2) << i;
        } else {
            EXPECT_EQ(p->refCount, 1) << i;
        }
        EXPECT_STREQ(PropertyText(p), text(i).c_str());
        ReleaseProperty(p);
        if (held[i]) ReleaseProperty(held[i]);
    }
    for (Property *p : more) ReleaseProperty(p);
}

// Room made ahead of a read, over removal marks and again when there is room already, keeps
// every record where lookups find it.
TEST(PropertyStoreAtScale, RoomMadeAheadKeepsEveryRecord) {
    constexpr int kValues = 20000;
    auto text = [](int i) { return "/lib/u" + std::to_string(i); };
    std::vector<Property *> held(kValues);
    for (int i = 0; i < kValues; ++i) held[i] = InternString(LIB_SOURCE, text(i).c_str());
    Scattered(kValues, [&](int i) {
        if (i % 3 == 0) {
            ReleaseProperty(held[i]);
            held[i] = nullptr;
        }
    });
    StoreExpect(5 * kValues);
    StoreExpect(10);
    for (int i = 0; i < kValues; ++i) {
        Property *p = InternString(LIB_SOURCE, text(i).c_str());
        EXPECT_EQ(p->refCount, held[i] ? 2 : 1) << i;
        EXPECT_TRUE(!held[i] || p == held[i]) << i;
        ReleaseProperty(p);
        if (held[i]) ReleaseProperty(held[i]);
    }
}

TEST(PropertyStoreAtScale, EqualValuesAreEqualRecords) {
    // Reals are equal when their bits are: -0 and +0 print differently and stay apart.
    double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Property *a, *b;
        bool same;
    } cases[] = {
        {InternReal(0x80, 0.0), InternReal(0x80, -0.0), false},
        {InternReal(0x80, nan), InternReal(0x80, nan), true},
        {InternReal(0x80, 1.5), InternReal(0x81, 1.5), false},
        {InternInt(0x80, 7), InternInt(0x80, 7), true},
        {InternInt(0x80, 7), InternReal(0x80, 7.0), false},
        {InternString('F', "abc"), InternStringN('F', "abcdef", 3), true},
        {InternString('F', "abc"), InternString('F', "abcd"), false},
        {InternString('F', ""), InternString('F', nullptr), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.same) << infotest::PropText(c.a) << " " << infotest::PropText(c.b);
        ReleaseProperty(c.a);
        ReleaseProperty(c.b);
    }
}

TEST(UnitIndexAtScale, FindsAndOrdersThroughGrowthAndDeletion) {
    LibInfo *lib = NewLibInfo(kovtest::tempPath("lib").c_str());
    constexpr int kUnits = 6000;
    // Names in a scattered order, with case variants that share an entry and extended
    // identifiers that do not.
    auto name = [](int i) {
        std::string n = "unit_" + std::to_string(i / 3);
        if (i % 3 == 1) n = "UNIT_" + std::to_string(i / 3);
        if (i % 3 == 2) n = "\\Unit_" + std::to_string(i / 3) + "\\";
        return n;
    };
    std::vector<DesignUnit *> units(kUnits);
    Scattered(kUnits, [&](int i) {
        units[i] = NewDesignUnit(name(i).c_str(), 'E');
        InsertPrimaryUnit(lib, units[i]);
    });
    auto check = [&](const char *when) {
        std::vector<DesignUnit *> heads = UnitIndexHeads(lib);
        EXPECT_EQ(heads.size(), UnitIndexCount(lib->unitIndex)) << when;
        for (size_t k = 1; k < heads.size(); ++k)
            ASSERT_LT(CompareUnitNames(UnitName(heads[k - 1]), UnitName(heads[k])), 0) << when;
        for (int i = 0; i < kUnits; ++i) {
            if (!units[i]) continue;
            ASSERT_EQ(FindPrimaryUnit(lib, name(i).c_str(), 1), units[i]) << when << i;
        }
    };
    check("after the inserts");
    EXPECT_EQ(UnitIndexCount(lib->unitIndex), static_cast<uint32_t>(2 * kUnits / 3));
    Scattered(kUnits, [&](int i) {
        if (i % 5 < 2) {
            DeleteDesignUnit(units[i]);
            units[i] = nullptr;
        }
    });
    check("after the deletions");
    // Room made ahead, over the marks the deletions left, loses nothing.
    UnitIndexExpect(lib->unitIndex, 3 * kUnits);
    check("after making room");
    for (int i = 0; i < kUnits; ++i) {
        if (units[i]) continue;
        units[i] = NewDesignUnit(name(i).c_str(), 'E');
        InsertPrimaryUnit(lib, units[i]);
    }
    check("after inserting again");
    FreeLibraryInfo(lib);
}

}  // namespace
