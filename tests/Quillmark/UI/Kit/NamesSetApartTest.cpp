// The check the hostile-name runs make of every text a window shows: a right-to-left or direction-controlled name
// set apart passes, one joined bare into a sentence is told with where it is, and a name shown alone needs nothing.
#include "Quillmark/UI/Support/NamesSetApart.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qm::testing {
namespace {

/// The hostile rows' right-to-left app and its track, and the app whose name holds RIGHT-TO-LEFT OVERRIDE.
const HostileName& namesSetApartRow(const char* label) {
    // The label has to name an existing row, because the found element is returned without a
    // comparison against the end. Callers copy the strings they need out of the row.
    const auto& all = hostileNames();
    return *std::find_if(all.begin(), all.end(), [&](const HostileName& name) { return name.label == label; });
}

TEST(NamesSetApartTest, ANameOutsideAnIsolateIsToldUnlessItStandsAlone) {
    const std::string hebrew = namesSetApartRow("rightToLeft").text;
    const std::string arabic = namesSetApartRow("rightToLeft").track;
    const std::string override_ = namesSetApartRow("override").text;
    const struct {
        const char* what;
        std::string text;
        bool told;
    } cases[] = {
        {"a sentence in English", "Tally 2.3 is live", false},
        {"a right-to-left name set apart", text::sentence("Remove {}\u2026", hebrew), false},
        {"a right-to-left name joined bare", "Remove " + hebrew + "\u2026", true},
        {"a track joined bare after an app set apart", text::sentence("{} ", hebrew) + arabic + " testers", true},
        {"an overriding name set apart", text::sentence("{} 2.3 is live", override_), false},
        {"an overriding name joined bare", override_ + " 2.3 is live", true},
        {"a name alone", hebrew, false},
        {"an overriding name alone", override_, false},
        {"a name shortened alone", hebrew.substr(0, 9) + "\u2026", false},
        {"a closing isolate that closes nothing", "Tally\u2069 2.3", true},
        {"an isolate left open", "Remove \u2068Tally", true},
        {"a bare name on the second line", "Cancel the release?\nYour " + hebrew + " project stays", true},
    };
    // Only the presence of a problem is compared, not its wording, and a failing row prints its
    // description while the rest still run.
    for (const auto& c : cases)
        EXPECT_EQ(nameOutsideIsolate(QString::fromStdString(c.text)).has_value(), c.told) << c.what;
}

TEST(NamesSetApartTest, EveryTextAWindowShowsOrTellsIsReadAndTheBareOnesAreTold) {
    const std::string hebrew = namesSetApartRow("rightToLeft").text;
    const QString bare = QString::fromStdString("Remove " + hebrew + "\u2026");
    const QString setApart = QString::fromStdString(text::sentence("Remove {}\u2026", hebrew));
    QWidget window;
    // The window gets no object name, so its reports begin with its class, QWidget.
    window.setWindowTitle(QString::fromStdString(hebrew + " Settings"));
    auto* column = new QVBoxLayout(&window);
    auto* label = new QLabel(setApart);
    label->setObjectName(QStringLiteral("fine"));
    column->addWidget(label);
    auto* button = new QPushButton(setApart);
    // The object name becomes the path in the report, here "QWidget/remove". The button's own text
    // is set apart, so the bare tool tip is the one thing to tell about it.
    button->setObjectName(QStringLiteral("remove"));
    button->setToolTip(bare);
    column->addWidget(button);
    auto* told = new QLabel(QStringLiteral("Remove"));
    told->setObjectName(QStringLiteral("told"));
    told->setAccessibleName(bare);
    column->addWidget(told);
    auto* hidden = new QLabel(bare);
    hidden->setObjectName(QStringLiteral("hidden"));
    column->addWidget(hidden);
    // A child hidden explicitly stays hidden when its parent is shown, so this bare text never
    // reaches the screen.
    hidden->hide();
    window.show();

    const auto problems = namesOutsideIsolates(window);
    // Counts the problems that start with the given place, leaving the rest of the message free to
    // change.
    const auto reported = [&](const std::string& where) {
        return std::count_if(problems.begin(), problems.end(),
                             [&](const std::string& problem) { return problem.find(where) == 0; });
    };
    EXPECT_GE(reported("QWidget (window title)"), 1) << "the title";
    EXPECT_GE(reported("QWidget/remove (tool tip)"), 1) << "the button's tool tip";
    EXPECT_GE(reported("QWidget/told (accessible name)"), 1) << "what a screen reader hears";
    // Without a part in brackets the prefix matches a report about any text of this label, so zero
    // covers them all.
    EXPECT_EQ(reported("QWidget/fine"), 0);
    EXPECT_EQ(reported("QWidget/hidden"), 0) << "a hidden label shows nothing";
}

} // namespace
} // namespace qm::testing
