// The app's segmented controls and App Settings' track rows as a keyboard and a screen reader meet them: one Tab
// stop, on the chosen segment, however the choice was made; the arrow keys choose, as a radio group's do; Space on
// the chosen one keeps it chosen; each segment a radio button (a tab of App Settings' tab bar) that says whether it
// is the chosen one, and shows it: the chosen one's fill stands 3:1 apart from the others'.
#include "Quillmark/ReleaseScreens/ScreenFixtures.hpp"
#include "Quillmark/UI/AppSettings/AppSettingsView.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Screens/HistoryController.hpp"
#include "Quillmark/UI/Screens/ReleaseSheetController.hpp"
#include "Quillmark/UI/Support/ScreenHarness.hpp"
#include "Quillmark/UI/Support/SheetTesting.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QColor>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace qm::testing {
namespace {

/// One segmented control on its sheet: its segments' object names ("<prefix><index>", the first one's own name when
/// it has one), the segment chosen when it is met, and the choice as its screen holds it (as an index of the
/// segments).
struct Control {
    const char* what;
    QDialog* sheet;
    const char* prefix;
    int chosen;
    QAccessible::Role role;
    std::function<int()> choice;
    const char* first = nullptr;
};

QAbstractButton* segment(QWidget& sheet, const char* prefix, int index) {
    return sheet.findChild<QAbstractButton*>(QString::fromLatin1(prefix) + QString::number(index));
}

QAbstractButton* segment(QWidget& sheet, const Control& control, int index) {
    if (control.first != nullptr)
        return index == 0 ? sheet.findChild<QAbstractButton*>(QString::fromLatin1(control.first))
                          : segment(sheet, control.prefix, index - 1);
    return segment(sheet, control.prefix, index);
}

bool isTextBox(const QWidget* widget) {
    return qobject_cast<const QPlainTextEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr;
}

/// The nearest control Tab reaches before (`forward` false) or after the group's buttons, outside them.
QWidget* neighbour(QButtonGroup& group, bool forward) {
    QWidget* from = group.buttons().front();
    for (QWidget* each = forward ? from->nextInFocusChain() : from->previousInFocusChain(); each != from;
         each = forward ? each->nextInFocusChain() : each->previousInFocusChain()) {
        auto* button = qobject_cast<QAbstractButton*>(each);
        if ((each->focusPolicy() & Qt::TabFocus) != 0 && each->isVisible() && each->isEnabled() &&
            each->window() == from->window() && (button == nullptr || button->group() != &group))
            return each;
    }
    return nullptr;
}

/// Where the focus lands when Tab (Shift+Tab when going back) comes to the group from its neighbour.
QWidget* entered(QButtonGroup& group, bool forward) {
    QWidget* from = neighbour(group, !forward);
    if (from == nullptr)
        return nullptr;
    from->setFocus(Qt::TabFocusReason);
    Qt::KeyboardModifiers modifiers = forward ? Qt::NoModifier : Qt::ShiftModifier;
    if (isTextBox(from))
        modifiers |= Qt::ControlModifier;
    QTest::keyClick(from, forward ? Qt::Key_Tab : Qt::Key_Backtab, modifiers);
    return from->window()->focusWidget();
}

/// The colour most of `button`'s pixels have as its window paints it: the fill it lies on.
QColor mostlyPainted(QAbstractButton& button) {
    QWidget* window = button.window();
    const QImage painted = window->grab(QRect(button.mapTo(window, QPoint(0, 0)), button.size())).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < painted.height(); ++y)
        for (int x = 0; x < painted.width(); ++x)
            ++counts[painted.pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& one, const auto& other) { return one.second < other.second; });
    return most != counts.end() ? QColor(most->first) : QColor();
}

class SegmentedChoicesTest : public ::testing::Test {
protected:
    SheetHost host;
    ScreenHarness h;
};

TEST_F(SegmentedChoicesTest, TabEntersOnTheChosenSegmentTheArrowsChooseAndEachSegmentIsARadioButton) {
    Project atlas = screenProject();
    const Track beta = channelTrack();
    atlas.tracks = std::vector<Track>{beta};
    const auto container = h.root() / "Atlas.xcodeproj";
    std::filesystem::create_directories(container);
    atlas.containerPath = atlas.projectFilePath = container.string();
    h.run(h->saveProject(atlas));
    std::vector<Release> releases{screenRelease(atlas, "1.2", "20"), screenRelease(atlas, "1.3", "30"),
                                  screenRelease(atlas, "1.4b", "40", beta)};
    h->histories.mutate([&](std::map<Uuid, FeedHistory>& all) { all[atlas.id] = historyOf(releases); });
    settle(h);

    // App Settings opened on its Upload tab, Cloudflare chosen in the drafts afterwards (the picker is set again).
    AppSettingsView settings(h.context(), atlas.id, AppSettingsTab::upload);
    host.present(settings);
    settleUntil(h, [&] { return !settings.drafts().loadingChoices; });
    settings.editDrafts([](AppSettingsDrafts& d) { d.uploadChoice = UploadChoice::cloudflare; });
    settle(h);
    // The release sheet made for the Beta track.
    const auto release =
        ReleaseSheetController::make(h.context(), atlas.id, std::nullopt, std::nullopt, beta.id, GitState{});
    host.present(*release);
    // App Settings' track rows with Beta chosen in the drafts.
    AppSettingsView tracks(h.context(), atlas.id, AppSettingsTab::build);
    host.present(tracks);
    settleUntil(h, [&] { return !tracks.drafts().loadingChoices; });
    tracks.editDrafts([&](AppSettingsDrafts& d) { d.selectedTrackID = beta.id; });
    settle(h);
    // History's filter set to "Stable" by a click.
    HistoryController history(h.context(), atlas.id);
    host.present(history);
    settle(h);
    QTest::mouseClick(segment(history, "filterSegment", 1), Qt::LeftButton);
    settle(h);

    const Control controls[] = {
        {"App Settings' tab bar", &settings, "tabBarSegment", 3, QAccessible::PageTab,
         [&] { return static_cast<int>(settings.drafts().tab); }},
        {"App Settings' upload choice", &settings, "uploadChoiceSegment", 1, QAccessible::RadioButton,
         [&] { return static_cast<int>(settings.drafts().uploadChoice); }},
        {"the release sheet's track picker", release.get(), "trackSegment", 1, QAccessible::RadioButton,
         [&] { return release->trackID() == beta.id ? 1 : 0; }},
        // All three releases, the two on Stable, the one on Beta.
        {"History's filter", &history, "filterSegment", 1, QAccessible::RadioButton,
         [&] { return 3 - static_cast<int>(history.entries().size()); }},
        {"App Settings' track rows", &tracks, "trackRow", 1, QAccessible::RadioButton,
         [&] { return tracks.drafts().selectedTrackID == beta.id ? 1 : 0; }, "stableRow"},
    };
    for (const Control& control : controls) {
        SCOPED_TRACE(control.what);
        QDialog& sheet = *control.sheet;
        sheet.raise();
        sheet.activateWindow();
        QApplication::setActiveWindow(&sheet);
        QAbstractButton* chosen = segment(sheet, control, control.chosen);
        ASSERT_NE(chosen, nullptr);
        QButtonGroup* group = chosen->group();
        ASSERT_NE(group, nullptr);
        const int count = static_cast<int>(group->buttons().size());
        ASSERT_TRUE(chosen->isChecked());
        ASSERT_EQ(control.choice(), control.chosen);

        // Roles and states: a radio button (a page tab) each, the chosen one checked (selected), named by its
        // title, and no tool tip where the title shows whole.
        for (int i = 0; i < count; ++i) {
            QAbstractButton* each = segment(sheet, control, i);
            QAccessibleInterface* told = QAccessible::queryAccessibleInterface(each);
            ASSERT_NE(told, nullptr);
            EXPECT_EQ(told->role(), control.role) << i;
            const QAccessible::State state = told->state();
            EXPECT_EQ(control.role == QAccessible::PageTab ? state.selected : state.checked, i == control.chosen) << i;
            EXPECT_FALSE(told->text(QAccessible::Name).isEmpty()) << i;
            EXPECT_TRUE(each->toolTip().isEmpty()) << i;
        }

        // The chosen one shows as chosen: its fill stands 3:1 apart from every other's (WCAG's ratio for a state).
        for (int i = 0; i < count; ++i) {
            if (i == control.chosen)
                continue;
            const QColor fill = mostlyPainted(*chosen);
            const QColor other = mostlyPainted(*segment(sheet, control, i));
            EXPECT_GE(kit::contrastRatio(fill, other), 3.0)
                << "the chosen " << fill.name().toStdString() << " beside " << other.name().toStdString();
        }

        // One Tab stop, on the chosen segment, from either side.
        EXPECT_EQ(entered(*group, true), chosen) << "Tab";
        EXPECT_EQ(entered(*group, false), chosen) << "Shift+Tab";

        // The arrows choose, as a click does, and the focus goes with the choice; round the end too.
        chosen->setFocus(Qt::TabFocusReason);
        const int next = (control.chosen + 1) % count;
        QTest::keyClick(chosen, Qt::Key_Right);
        settle(h);
        QAbstractButton* nextSegment = segment(sheet, control, next);
        EXPECT_TRUE(nextSegment->isChecked());
        EXPECT_EQ(control.choice(), next);
        EXPECT_EQ(sheet.focusWidget(), nextSegment);
        EXPECT_EQ(entered(*group, true), nextSegment) << "the Tab stop moved with the choice";
        QTest::keyClick(nextSegment, Qt::Key_Left);
        settle(h);
        EXPECT_TRUE(chosen->isChecked());
        EXPECT_EQ(control.choice(), control.chosen);
        EXPECT_EQ(sheet.focusWidget(), chosen)
            << (sheet.focusWidget() ? sheet.focusWidget()->objectName().toStdString() : "none");

        // Space on the chosen one keeps it chosen, and says so.
        QTest::keyClick(chosen, Qt::Key_Space);
        settle(h);
        EXPECT_TRUE(chosen->isChecked());
        EXPECT_EQ(control.choice(), control.chosen);
        const QAccessible::State state = QAccessible::queryAccessibleInterface(chosen)->state();
        EXPECT_TRUE(control.role == QAccessible::PageTab ? state.selected : state.checked) << "after Space";
    }
}

} // namespace
} // namespace qm::testing
