// The operations on verified releases: version parsing and ordering,
// sameness, the derived binding.
#include "manager/update_manifest/tests/manifest_fixture.h"
#include "manager/update_manifest/update_release.h"

#include <gtest/gtest.h>

namespace qz::update {
namespace {

UpdateRelease release(const std::string& version, std::optional<uint64_t> revision = std::nullopt) {
    UpdateRelease r;
    r.version = version;
    r.buildRevision = revision;
    r.fileId = test::kFileId;
    r.fileName = "QZ-RIVU-" + version + "-Windows-Installer.exe";
    r.sizeBytes = 100;
    r.sha256 = std::string(64, 'a');
    r.publishedAt = "2027-01-02T03:04:05Z";
    return r;
}

TEST(ReleaseVersion, Parse) {
    EXPECT_EQ(parse_release_version("0.0.0"), (ReleaseVersion{0, 0, 0}));
    EXPECT_EQ(parse_release_version("18446744073709551615.2.10"), (ReleaseVersion{UINT64_MAX, 2, 10}));
    for (const char* bad : {"1.02.3", "1.2", "1.2.3.4", "1.2.3-beta", "", "1..3", ".1.2", "1.2.", "a.b.c", "+1.2.3",
                            "18446744073709551616.0.0", "1.2.1111111111111111111111111111"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_release_version(bad));
    }
}

TEST(ReleaseVersion, IsNewer) {
    struct Case {
        UpdateRelease release;
        const char* other;
        bool otherHasRevision;
        uint64_t otherRevision;
        bool newer;
    };
    const Case cases[] = {
        {release("1.2.9"), "1.2.9", true, 1, false},     {release("1.2.9", 2), "1.2.9", true, 1, true},
        {release("1.2.9", 1), "1.2.9", true, 1, false},  {release("1.2.9", 2), "1.2.9", false, 0, false},
        {release("1.3.0"), "1.2.9", true, 1, true},      {release("1.2.10"), "1.2.9", true, 1, true},
        {release("1.2.8", 99), "1.2.9", true, 1, false}, {release("2.0.0"), "10.0.0", true, 1, false},
        {release("1.3.0"), "1.2", true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release.version + " vs " + c.other);
        EXPECT_EQ(release_is_newer(c.release, c.other, c.otherHasRevision, c.otherRevision), c.newer);
    }
}

TEST(ReleaseRecords, SameReleaseIgnoresNotesAndContent) {
    UpdateRelease a = release("1.3.0", 2), b = a;
    b.releaseNotes["en"] = "other";
    b.releaseContent = Json::object();
    b.expiresAt = 5;
    EXPECT_TRUE(same_release(a, b));
    for (auto change : std::initializer_list<void (*)(UpdateRelease&)>{
             [](UpdateRelease& r) { r.buildRevision.reset(); }, [](UpdateRelease& r) { r.fileName += "x"; },
             [](UpdateRelease& r) { r.sizeBytes = 101; }, [](UpdateRelease& r) { r.publishedAt = "x"; },
             [](UpdateRelease& r) { r.sha256[0] = 'b'; }}) {
        UpdateRelease c = a;
        change(c);
        EXPECT_FALSE(same_release(a, c));
    }
}

TEST(ReleaseRecords, BindingOfARelease) {
    UpdateRelease r = release("1.3.0", 2);
    const auto binding = release_binding(r);
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->productId, "rivu");
    EXPECT_EQ(binding->platform, "windows");
    EXPECT_EQ(binding->architecture, "x64");
    EXPECT_EQ(binding->buildRevision, 2u);
    // A fileId that the manifest accepts but a binding does not (upper case).
    r.fileId = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";
    const auto refused = release_binding(r);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), content::ContentError::Format);
}

}  // namespace
}  // namespace qz::update
