// The kit's texts lay their paragraphs out left to right in a left-to-right window, whatever letter they start
// with: a sentence that starts with an app's Hebrew name keeps its words in order from the left edge, and a text
// that is only a Hebrew name starts at the left edge as an English one does.
#include "Quillmark/ReleaseScreens/ReleaseNotesRenderer.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Presentation/AlertDialog.hpp"
#include "Quillmark/UI/Screens/ReleaseNotesTextView.hpp"
#include "Quillmark/UI/Support/DrawnText.hpp"
#include "fakes/VisualOrder.hpp"

#include "Platform/Text/Isolation.hpp"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qm::testing {
namespace {

const std::string hebrewName = "\u05E2\u05D5\u05E8\u05DA \u05D8\u05E7\u05E1\u05D8";

/// A shown window holding one kit text made with `text`, and the widget that draws the text.
struct Shown {
    std::unique_ptr<QWidget> window;
    QWidget* text = nullptr;
};

/// A kit text widget: how to show it with a text, and what it puts before the text.
struct TextWidget {
    const char* what;
    std::function<Shown(const QString&)> show;
    std::string prefix;
};

/// How a text reads from left to right in a left-to-right paragraph.
std::string leftToRight(const std::string& text) {
    return visualOrder("\u200E" + text);
}

/// `widget` alone in a shown 520 × 240 window.
Shown inWindow(QWidget* widget, QWidget* drawing = nullptr) {
    Shown shown{std::make_unique<QWidget>(), drawing != nullptr ? drawing : widget};
    shown.window->resize(520, 240);
    auto* column = new QVBoxLayout(shown.window.get());
    column->addWidget(widget);
    column->addStretch(1);
    shown.window->show();
    return shown;
}

Shown label(QLabel* made, bool wraps, bool selectable) {
    made->setWordWrap(wraps);
    made->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    return inWindow(made);
}

/// The part of a shown dialog or card by its object name.
Shown part(Shown shown, const char* name) {
    shown.text = shown.window->findChild<QWidget*>(QString::fromLatin1(name));
    return shown;
}

Shown alert(const QString& headline, const QString& body) {
    AlertRequest request;
    request.messageText = headline.toStdString();
    request.informativeText = body.toStdString();
    Shown shown{std::make_unique<kit::AlertDialog>(request, nullptr), nullptr};
    shown.window->show();
    return shown;
}

/// The tool tip Qt shows for a kit tool tip of `text`, over a window of its own.
Shown toolTip(const QString& text) {
    Shown shown = inWindow(new QLabel(QStringLiteral("Hover")));
    QToolTip::showText(shown.window->mapToGlobal(QPoint(10, 10)), kit::plainToolTip(text), shown.window.get());
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
            shown.text = top;
    return shown;
}

Shown card(const QString& text) {
    Problem problem;
    problem.title = text.toStdString();
    problem.message = text.toStdString();
    problem.howTo = {text.toStdString()};
    problem.mainAction = Problem::Action::showDetails;
    Shown shown = inWindow(new kit::ProblemCardView(problem, false));
    if (auto* toggle = shown.window->findChild<QPushButton*>(QStringLiteral("mainAction")))
        toggle->click();
    return shown;
}

TEST(ParagraphDirectionTest, EveryKitTextStartsAtItsLeadingEdgeWhateverItsFirstLetter) {
    const std::vector<TextWidget> widgets{
        {"a wrapping label", [](const QString& t) { return label(kit::bodyLabel(t), true, false); }, ""},
        {"a selectable wrapping label", [](const QString& t) { return label(kit::bodyLabel(t), true, true); }, ""},
        {"a one-line label", [](const QString& t) { return label(kit::bodyLabel(t), false, false); }, ""},
        {"a selectable one-line label", [](const QString& t) { return label(kit::bodyLabel(t), false, true); }, ""},
        {"an eliding label", [](const QString& t) { return inWindow(kit::oneLineLabel(t, 13)); }, ""},
        {"the alert's headline", [](const QString& t) { return part(alert(t, t), "alertHeadline"); }, ""},
        {"the alert's body", [](const QString& t) { return part(alert(t, t), "alertBody"); }, ""},
        {"a problem card's title", [](const QString& t) { return part(card(t), "problemTitle"); }, ""},
        {"a problem card's message", [](const QString& t) { return part(card(t), "problemMessage"); }, ""},
        {"a problem card's step", [](const QString& t) { return part(card(t), "howToStep"); }, "1. "},
        {"the details text",
         [](const QString& t) {
             auto* details = new kit::DetailsTextView(t, std::nullopt, 80);
             return inWindow(details, details->textView());
         },
         ""},
        {"the Markdown notes",
         [](const QString& t) {
             auto* notes = new ReleaseNotesTextView;
             notes->setNotes(renderReleaseNotes(t.toStdString(), NotesFormat::markdown, 13));
             return inWindow(notes);
         },
         ""},
    };
    const std::string english = "Tally 2.4 is live.";
    const std::vector<std::string> sentences{
        text::isolated(hebrewName) + " 2.4 is live.", // a sentence that starts with an app's name
        hebrewName,                                   // the name alone, as in a title
    };
    for (const TextWidget& widget : widgets) {
        const Shown plain = widget.show(QString::fromStdString(english));
        ASSERT_NE(plain.text, nullptr) << widget.what;
        const auto plainLines = drawnLines(*plain.text);
        ASSERT_FALSE(plainLines.empty()) << widget.what;
        ASSERT_EQ(plainLines.front().text, widget.prefix + english) << widget.what;
        for (const std::string& sentence : sentences) {
            const Shown shown = widget.show(QString::fromStdString(sentence));
            const auto lines = drawnLines(*shown.text);
            ASSERT_FALSE(lines.empty()) << widget.what;
            EXPECT_EQ(lines.front().text, leftToRight(widget.prefix + sentence)) << widget.what << " with " << sentence;
            EXPECT_NEAR(lines.front().left, plainLines.front().left, 1)
                << widget.what << " with " << sentence << " doesn't start at its leading edge";
        }
    }
}

// Qt shows a tool tip as rich text in a window of its own, and would take its direction from the name it starts with.
TEST(ParagraphDirectionTest, AToolTipStartsAtItsLeadingEdgeWhateverItsFirstLetter) {
    const std::string english = "Tally 2.4 is live.";
    const std::string sentence = text::isolated(hebrewName) + " 2.4 is live.";
    const Shown plain = toolTip(QString::fromStdString(english));
    ASSERT_NE(plain.text, nullptr);
    const auto plainLines = drawnLines(*plain.text);
    ASSERT_FALSE(plainLines.empty());
    ASSERT_EQ(plainLines.front().text, english);
    const Shown shown = toolTip(QString::fromStdString(sentence));
    ASSERT_NE(shown.text, nullptr);
    const auto lines = drawnLines(*shown.text);
    ASSERT_FALSE(lines.empty());
    // Its line may end sooner than the English one's: it reads from the left as the whole sentence does.
    EXPECT_TRUE(leftToRight(sentence).starts_with(lines.front().text)) << lines.front().text;
    EXPECT_NEAR(lines.front().left, plainLines.front().left, 1) << "the tool tip doesn't start at its leading edge";
}

} // namespace
} // namespace qm::testing
