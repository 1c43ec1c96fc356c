// The deployment values: what the shipped manager carries, and overrides
// from a JSON text.
#include "manager/release_settings/release_settings.h"

#include <gtest/gtest.h>

namespace qz::manager {
namespace {

TEST(ReleaseSettings, ShippedValues) {
    const ReleaseSettings& s = shipped_release_settings();
    EXPECT_EQ(s.hosts.productWebsitePrefix.size(), 25u);
    EXPECT_EQ(s.hosts.productWebsitePrefix.substr(0, 8), "https://");
    EXPECT_EQ(s.hosts.productWebsitePrefix.back(), '/');
    EXPECT_EQ(s.running.version, "1.2.9");
    EXPECT_EQ(s.running.revision, 1u);
    // 112 is the 26-character BEGIN line, the 60-character key line, a newline after each, and the
    // 24-character END line without one.
    EXPECT_EQ(s.trust.verificationKeyPem.size(), 112u);
    // make_shipped() sets no time-outs, so these checks pin the defaults written in the header.
    EXPECT_EQ(s.timeouts.connect.count(), 10'000);
    EXPECT_EQ(s.timeouts.releasesFetch.count(), 15'000);
    EXPECT_EQ(s.timeouts.open.count(), 45'000);
    EXPECT_EQ(s.timeouts.load.count(), 180'000);
    EXPECT_EQ(s.timeouts.busyRetry.count(), 25);
    EXPECT_EQ(s.timeouts.updateRequest.count(), 300'000);
    EXPECT_TRUE(s.folders.releaseContent.empty());
}

TEST(ReleaseSettings, OverridesFromJson) {
    ReleaseSettings s = shipped_release_settings();
    // The text touches all five groups and both number readers. In the raw string the folder's
    // doubled backslash is a JSON escape, so the stored value has a single one.
    const auto error = apply_release_settings_json(
        R"({"apiHost":"localhost:8443","downloadsHost":"localhost:9443","keyId":"test","audience":"aud",
            "verificationKey":"PEM","runningVersion":"1.2.8","runningRevision":7,"releaseContentFolder":"C:\\rc",
            "readTimeoutMs":3000,"busyRetryMs":5})",
        s);
    ASSERT_FALSE(error) << *error;
    EXPECT_EQ(s.hosts.apiHost, "localhost:8443");
    EXPECT_EQ(s.hosts.downloadsHost, "localhost:9443");
    EXPECT_EQ(s.trust.keyId, "test");
    EXPECT_EQ(s.trust.audience, "aud");
    EXPECT_EQ(s.trust.verificationKeyPem, "PEM");
    EXPECT_EQ(s.running.version, "1.2.8");
    EXPECT_EQ(s.running.revision, 7u);
    EXPECT_EQ(s.folders.releaseContent, "C:\\rc");
    EXPECT_EQ(s.timeouts.read.count(), 3000);
    EXPECT_EQ(s.timeouts.busyRetry.count(), 5);
    // Left out: shipped.
    EXPECT_EQ(s.hosts.productWebsitePrefix, shipped_release_settings().hosts.productWebsitePrefix);
    // readTimeoutMs was overridden in the same group, so this shows that one time-out changes
    // without resetting its neighbours.
    EXPECT_EQ(s.timeouts.connect.count(), 10'000);
}

TEST(ReleaseSettings, RefusesWhatItDoesNotKnowAndChangesNothing) {
    // The cases cover an unknown key after a good one, a negative number, a fraction, a wrong
    // type, a repeated key, a JSON value that is not an object, and text that does not parse.
    for (const char* text : {R"({"apiHost":"a","apiHots":"b"})", R"({"readTimeoutMs":-1})", R"({"readTimeoutMs":1.5})",
                             R"({"apiHost":1})", R"({"apiHost":"a","apiHost":"b"})", "[]", "{", ""}) {
        SCOPED_TRACE(text);
        ReleaseSettings s = shipped_release_settings();
        EXPECT_TRUE(apply_release_settings_json(text, s));
        // This matters most for the first text: its apiHost "a" is valid and already applied to
        // the working copy when "apiHots" is refused, yet it must not reach `s`.
        EXPECT_EQ(s.hosts.apiHost, shipped_release_settings().hosts.apiHost);
    }
}

}  // namespace
}  // namespace qz::manager
