// The hosting guide's fixed 600 × 680 sheet keeps its header and both paths whole with the names a real user can
// give an app: the subtitle that names the app takes the lines it needs under the title. It is a sheet of the
// smallest main window, and lies inside it.
#include "Quillmark/UI/CloudflareSetup/CloudflareHostingGuide.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideOpener.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/SheetTesting.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

TEST(HostingGuideHostileNamesTest, BothPathsKeepTheirTextsAndTheSubtitleStaysUnderTheTitle) {
    for (const auto& name : hostileNames()) {
        SheetHost host;
        ScreenHarness h;
        HostingGuideRequest request{name.text, {name.text, "com.example.hostile"}, std::nullopt, {}, {}};
        auto session = makeHostingGuideSession(h.context(), request);
        CloudflareHostingGuide::Options options;
        options.appName = session->appName();
        options.session = session;
        QPointer<CloudflareHostingGuide> guide = new CloudflareHostingGuide(h.context(), std::move(options));
        host.present(*guide);
        h.queue.runUntilIdle();
        expectWholeLayout(*guide, "hostile-hosting-guide-" + name.label);
        auto* title = guide->findChild<QLabel*>(QStringLiteral("guideTitle"));
        auto* subtitle = guide->findChild<QLabel*>(QStringLiteral("guideSubtitle"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(subtitle, nullptr);
        EXPECT_GE(subtitle->y(), title->geometry().bottom()) << name.label;

        guide->findChild<QCheckBox*>(QStringLiteral("useKeySwitch"))->click();
        h.queue.runUntilIdle();
        expectWholeLayout(*guide, "hostile-hosting-guide-by-hand-" + name.label);
        session->end();
        delete guide.data();
        h.queue.runUntilIdle();
    }
}

} // namespace
} // namespace qm::testing
