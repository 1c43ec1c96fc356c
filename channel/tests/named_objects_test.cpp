// The owner family and the named-object helpers on the real system: each
// owner closes exactly what it holds, and create/open report an existing or
// missing name without the caller reading GetLastError.
#include "channel/win32/named_objects.h"
#include "channel/win32/win_handle.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

bool handle_open(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
}

std::wstring unique_name(const wchar_t* what) {
    return std::wstring(L"Local\\QZLAB.QZVCAM.Test.") + what + L"." + std::to_wstring(GetCurrentProcessId());
}

TEST(UniqueAny, HandleClosesOnceAndMovesOwnership) {
    UniqueHandle none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none);  // CreateFileW's failure value is no handle

    UniqueHandle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(a);
    const HANDLE raw = a.get();
    UniqueHandle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    EXPECT_TRUE(handle_open(raw));

    UniqueHandle c(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE other = c.get();
    c = std::move(b);  // closes what c held
    EXPECT_FALSE(handle_open(other));
    EXPECT_TRUE(handle_open(raw));
    *c.put() = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // put closes the held one first
    EXPECT_FALSE(handle_open(raw));
    const HANDLE third = c.get();
    c.reset();
    EXPECT_FALSE(handle_open(third));
}

TEST(UniqueAny, RegistryKeyAndSelectionRestore) {
    UniqueRegKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    UniqueRegKey moved = std::move(key);  // movable now
    EXPECT_FALSE(key);
    EXPECT_TRUE(moved);

    UniqueHdc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_BITMAP);
    UniqueGdiObject bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
    ASSERT_TRUE(bitmap);
    {
        const ObjectSelection selected = select_object(dc.get(), bitmap.get());
        EXPECT_TRUE(selected);
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
        const ObjectSelection nothing = select_object(dc.get(), nullptr);
        EXPECT_FALSE(nothing);
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), original);
}

TEST(NamedObjects, CreateReportsAnExistingNameOpenAMissingOne) {
    struct Case {
        const wchar_t* what;
        NamedObject (*create)(const std::wstring&);
        NamedObject (*open)(const std::wstring&);
    } cases[] = {
        {L"event", [](const std::wstring& n) { return create_named_event(n); },
         [](const std::wstring& n) { return open_named_event(n); }},
        {L"mutex", [](const std::wstring& n) { return create_named_mutex(n); },
         [](const std::wstring& n) { return open_named_mutex(n); }},
        {L"mapping", [](const std::wstring& n) { return create_named_mapping(n, 4096); },
         [](const std::wstring& n) { return open_named_mapping(n, FILE_MAP_READ); }},
    };
    for (const Case& c : cases) {
        const std::wstring name = unique_name(c.what);
        const NamedObject missing = c.open(name);
        EXPECT_FALSE(missing) << c.what;
        EXPECT_TRUE(missing.not_found()) << c.what;
        EXPECT_FALSE(missing.existed) << c.what;

        const NamedObject first = c.create(name);
        ASSERT_TRUE(first) << c.what;
        EXPECT_FALSE(first.existed) << c.what;
        EXPECT_EQ(first.error, 0u) << c.what;
        const NamedObject second = c.create(name);
        ASSERT_TRUE(second) << c.what;
        EXPECT_TRUE(second.existed) << c.what;
        const NamedObject found = c.open(name);
        EXPECT_TRUE(found) << c.what;
        EXPECT_TRUE(found.existed) << c.what;
    }
}

TEST(NamedObjects, ObjectOfAnotherKindIsNeitherMissingNorOpened) {
    const std::wstring name = unique_name(L"Kind");
    const NamedObject event = create_named_event(name);
    ASSERT_TRUE(event);
    const NamedObject mutex = open_named_mutex(name);
    EXPECT_FALSE(mutex);
    EXPECT_FALSE(mutex.not_found());
    EXPECT_TRUE(mutex.existed);  // the name is taken: counts as present
    const NamedObject created = create_named_mutex(name);
    EXPECT_FALSE(created);
    EXPECT_EQ(created.error, DWORD(ERROR_INVALID_HANDLE));
}

TEST(NamedObjects, MappingViewCoversOnlyWhatTheMappingHolds) {
    const std::wstring name = unique_name(L"View");
    const NamedObject m = create_named_mapping(name, 4096);
    ASSERT_TRUE(m);
    EXPECT_TRUE(map_view(m.handle.get(), FILE_MAP_ALL_ACCESS, 4096));
    EXPECT_FALSE(map_view(m.handle.get(), FILE_MAP_ALL_ACCESS, 1 << 20));
}

}  // namespace
}  // namespace qz
