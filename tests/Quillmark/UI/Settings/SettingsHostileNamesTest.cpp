// The Settings window at its smallest, 720 × 520, keeps every pane's texts whole with the names a real user can give
// an app; a disabled switch still shows where it is; the notary key sheet keeps a long key file name whole.
#include "SettingsFixtures.hpp"

#include "Quillmark/UI/Settings/NotaryKeyView.hpp"
#include "Quillmark/UI/Settings/SettingsView.hpp"
#include "Quillmark/UI/Settings/SettingsWindowController.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/SheetTesting.hpp"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace qm::testing {
namespace {

/// An app under `name` with an update key whose account is a long bundle id, as the Keys pane lists it.
void keyedApp(ScreenHarness& h, const std::string& name, const std::string& account) {
    auto project = h.makeProject(name, h.root() / "Hostile.xcodeproj");
    const auto publicKey = h.env().keyStore->createKey(account);
    project.sparkle = SparkleBinding{account, publicKey, SparkleBinding::fingerprintOf(publicKey)};
    project.keyBackup = KeyBackupState::pending();
    h.run(h->saveProject(project));
}

TEST(SettingsHostileNamesTest, EveryPaneAtTheSmallestWindowKeepsItsTexts) {
    for (const auto& name : hostileNames()) {
        ScreenHarness h;
        keyedApp(h, name.text, "com.example.averyveryverylongcompanyname.averyveryverylongproductname.helper");
        keyedApp(h, "Pebble", "com.example.Pebble");
        SettingsWindowController window(h.context(), SettingsPane::general);
        window.show();
        window.resize(720, 520);
        const std::vector<std::pair<SettingsPane, const char*>> panes{{SettingsPane::general, "general"},
                                                                      {SettingsPane::apple, "apple"},
                                                                      {SettingsPane::keys, "keys"},
                                                                      {SettingsPane::advanced, "advanced"},
                                                                      {SettingsPane::about, "about"}};
        for (const auto& [pane, paneName] : panes) {
            window.view().setSelection(pane);
            h.queue.runUntilIdle();
            expectWholeLayout(window, std::string("hostile-settings-") + paneName + "-" + name.label);
        }
    }
}

/// How far the darkest pixel of the widget's picture, painted on white, stands from white (0 to 255).
int darkestStep(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int step = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            step = std::max(step, 255 - std::min({c.red(), c.green(), c.blue()}));
        }
    return step;
}

TEST(SettingsSwitchTest, ADisabledSwitchStillStandsOutFromAWhiteCard) {
    for (const bool on : {false, true}) {
        SettingsSwitch toggle;
        toggle.resize(toggle.sizeHint());
        toggle.setChecked(on);
        toggle.setEnabled(false);
        EXPECT_GE(darkestStep(toggle), 48) << "on " << on << ": its track and knob can be told from the card";
    }
}

TEST(NotaryKeyViewHostileTest, ALongKeyFileNameWrapsInsideTheSheet) {
    SheetHost host;
    ScreenHarness h;
    const auto file = h.root() / ("AuthKey_" + std::string(120, 'K') + ".p8");
    std::filesystem::create_directories(file.parent_path());
    NotaryKeyView sheet(h.context(), {});
    host.present(sheet);
    ASSERT_TRUE(sheet.drop({file}));
    settle(h);
    expectWholeLayout(sheet, "hostile-notary-key-file");
}

} // namespace
} // namespace qm::testing
