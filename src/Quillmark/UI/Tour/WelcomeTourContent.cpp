/*
 * Holds the tour's wording and, for each page, which illustration goes with it. tourPageContent
 * builds a page's content afresh on each call; the upload page's paragraph is completed with
 * uploadHostSentence, fed from selfUploadingHosts, so a host added to that list shows up in the
 * text by itself.
 */
#include "Quillmark/UI/Tour/WelcomeTourContent.hpp"

namespace qm {

const std::vector<std::string>& selfUploadingHosts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::string> hosts{"Cloudflare", "FTP"};
    return hosts;
}

std::string uploadHostSentence(const std::vector<std::string>& hosts) {
    // No hosts give no sentence, and the paragraph it is appended to ends cleanly.
    if (hosts.empty())
        return {};
    std::string joined;
    for (const auto& host : hosts) {
        // The separator goes before every host but the first, so three hosts read "A or B or C".
        if (!joined.empty())
            joined += " or ";
        joined += host;
    }
    // The leading space separates the sentence from the paragraph it is appended to. The current
    // list gives " Using Cloudflare or FTP? Quillmark can upload them for you instead."
    return " Using " + joined + "? Quillmark can upload them for you instead.";
}

TourPageContent tourPageContent(WelcomeTourPage page) {
    using Scene = TourArtworkSpec::Scene;
    // The values are matched to fields by position, so an empty pair of braces holds the place of
    // a list the page doesn't have and can't be dropped.
    switch (page) {
    case WelcomeTourPage::welcome:
        return {"Welcome to Quillmark",
                "Ship updates for your own Mac apps, right from this Mac. Quillmark builds, notarizes, and signs each "
                "release, and writes the feed Sparkle reads to update your app.",
                {"No account", "No server", "Made for Sparkle"},
                {},
                {Scene::quill, 600, 220,
                 "Your Xcode project goes into Quillmark, and updates go out to your users' Macs."}};
    case WelcomeTourPage::release:
        return {"One button for every release",
                "Connect your Xcode project once. After that, Release builds the next version, has Apple notarize it, "
                "and signs it for Sparkle. Most of the wait is Apple's check, and you can close the window while it "
                "runs.",
                {},
                {},
                {Scene::release, 600, 220,
                 "A release builds the app, has Apple notarize it, then signs and packages the update files."}};
    // The drawing code for this scene and for the release scene places its cards as far as x =
    // 576, within the 600 given here.
    case WelcomeTourPage::upload:
        return {"Drag the files to any host",
                "Each release is three ready-made files. Drag them to any HTTPS host you already use: the app first, "
                "then the feed. Quillmark checks every file and tells you when it's live." +
                    uploadHostSentence(selfUploadingHosts()),
                {},
                {},
                {Scene::upload, 600, 220,
                 "You upload the app, then the feed, to your own host. Quillmark checks that the update is live."}};
    case WelcomeTourPage::yours:
        return {"Careful with what's yours",
                "Quillmark can set up Sparkle in your project. It makes the same edits you would by hand, and you see "
                "every one.",
                {},
                {{"eye", "Every change previewed",
                  "Each edit is shown as a diff and backed up before it's made. Undo puts your project back, and "
                  "Quillmark never commits."},
                 {"key.fill", "Keys stay in your Keychain",
                  "Your update key and your Apple notarization key are kept by macOS. Logs never contain them."},
                 {"externaldrive", "Nothing uploads by itself",
                  "Releases are files on this Mac until you put them on your host, or turn on uploads in App "
                  "Settings."}},
                {Scene::diff, 300, 236, "A project change shown as a diff, backed up, with Undo available."}};
    }
    // Reached only for a value that is none of the enumerators above; the result is then an empty
    // page.
    return {};
}

} // namespace qm
