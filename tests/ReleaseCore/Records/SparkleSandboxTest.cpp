/*
 * Checks how the settings Sparkle needs in a sandboxed app are read and judged. Plist values
 * become switches or lists of lookup names, a state made of such switches and names is asked what
 * it lacks for one bundle identifier, and each lack has a sentence to show. The cases sit in
 * tables, so a new rule is usually one more row.
 */
#include "ReleaseCore/Records/SparkleSandbox.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

using R = SparkleSandboxRequirement;

TEST(SparkleSandboxTest, ReadingSwitches) {
    // An absent value reaches isOn as a null pointer and reads as off. Numbers are on when they
    // aren't zero, so 0.5 is on, and "  007" is on despite its blanks and zeros. An array is off
    // even when it holds true.
    const std::vector<std::pair<std::optional<PlistValue>, bool>> cases{
        {std::nullopt, false},       {PlistValue(true), true},   {PlistValue(false), false},
        {PlistValue(1), true},       {PlistValue(0), false},     {PlistValue(0.5), true},
        {PlistValue("YES"), true},   {PlistValue("true"), true}, {PlistValue("NO"), false},
        {PlistValue("  007"), true}, {PlistValue(""), false},    {PlistValue(PlistArray{PlistValue(true)}), false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(SparkleSandbox::isOn(value ? &*value : nullptr), expected);
}

TEST(SparkleSandboxTest, ReadingLookupNames) {
    using Names = std::vector<std::string>;
    // A lone string counts as a list of one. A single entry of another type empties the whole
    // list: "a" with 1 gives no names, not just "a".
    const std::vector<std::pair<std::optional<PlistValue>, Names>> cases{
        {std::nullopt, {}},
        {PlistValue("a-spki"), {"a-spki"}},
        {PlistValue(PlistArray{PlistValue("a"), PlistValue("b")}), {"a", "b"}},
        {PlistValue(PlistArray{PlistValue("a"), PlistValue(1)}), {}},
        {PlistValue(3), {}},
        {PlistValue(PlistDict{{"a", PlistValue("b")}}), {}},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(SparkleSandbox::lookupNames(value ? &*value : nullptr), expected);
}

TEST(SparkleSandboxTest, MissingRequirements) {
    struct Case {
        SparkleSandboxState state;
        std::vector<R> expected;
    };
    // Names can stand in for switches: in the third row the two listed names and the last flag
    // leave nothing missing although three switches are off. Names are compared with case, so
    // "COM.EXAMPLE.APP-spki" leaves installerConnection missing while the "-spks" name still
    // covers installerStatus. The expected lists are vectors, so their order counts too.
    const std::vector<Case> cases{
        {{true, true, true, true, {}, false}, {}},
        {{false, false, false, false, {}, false},
         {R::installerLauncher, R::installerConnection, R::installerStatus, R::downloader}},
        {{true, false, false, false, {"com.example.app-spki", "com.example.app-spks"}, true}, {}},
        {{true, false, false, false, {"COM.EXAMPLE.APP-spki", "com.example.app-spks"}, false},
         {R::installerConnection, R::downloader}},
        {{false, true, true, true, {"com.example.app-spki"}, true}, {R::installerLauncher}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.state.missing("com.example.app"), c.expected);
}

TEST(SparkleSandboxTest, Sentences) {
    EXPECT_EQ(summary(R::installerLauncher),
              "SUEnableInstallerLauncherService isn't on, so Sparkle can't start its installer.");
    // The build setting appears literally in the text, in the form an entitlements file uses, and
    // isn't replaced by the app's own identifier.
    EXPECT_EQ(summary(R::installerConnection),
              "The entitlements don't list $(PRODUCT_BUNDLE_IDENTIFIER)-spki, so the app can't reach Sparkle's "
              "installer.");
    EXPECT_EQ(summary(R::installerStatus),
              "The entitlements don't list $(PRODUCT_BUNDLE_IDENTIFIER)-spks, so the app can't see the installer's "
              "progress.");
    EXPECT_EQ(summary(R::downloader), "The app has no outgoing network access and SUEnableDownloaderService isn't "
                                      "on, so it can't download updates.");
}

} // namespace
} // namespace qm
