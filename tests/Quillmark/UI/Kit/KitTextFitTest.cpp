// Texts keep whole in the kit's pieces: wrapping labels break a word longer than their line, one-line names elide
// and show line breaks as spaces, a destructive button keeps its verb and buttons stay padded after a new title.
// And the layout check finds what it should.
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/ElidingButton.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"
#include "Quillmark/UI/Support/NamesSetApart.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace qm::kit {
namespace {

using testing::hostileNames;
using testing::layoutProblems;
using testing::namesOutsideIsolates;

/// A window of a fixed size holding `content` in a column with 12 points around it, shown.
struct Frame {
    // The margins leave content 24 points less than the window: a 320 wide frame gives 296, the
    // number the width checks below rely on.
    explicit Frame(QSize size) {
        window.setObjectName(QStringLiteral("frame"));
        window.resize(size);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(12, 12, 12, 12);
    }
    // Call it once, after the content is added: the stretch must come last to take up the spare
    // height below, so that the widgets above it aren't spread over the window.
    void show() {
        column->addStretch(1);
        window.show();
    }
    QWidget window;
    // The window owns its layout, and widgets added to it become the window's children, so the
    // tests delete none of them.
    QVBoxLayout* column;
};

/// How many rows of the widget's picture hold ink of the text colour.
int inkedRows(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    const QColor paper = widget.palette().color(QPalette::Window);
    int rows = 0;
    // Whatever differs from the window's colour counts, the soft edges of letters included.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != paper) {
                // One such pixel settles the row, so the count tells how tall the drawing is, not
                // how dense.
                ++rows;
                break;
            }
    return rows;
}

TEST(WrappingLabelTest, AWordLongerThanTheLineBreaksInsideItselfAndAsksForTheHeightItTakes) {
    for (const bool selectable : {false, true}) {
        Frame frame({320, 400});
        // Both kinds start empty and get their text afterwards, so the size has to follow setText
        // and not just the constructor.
        auto* label = selectable ? codeLabel(QString()) : bodyLabel(QString());
        label->setObjectName(QStringLiteral("label"));
        label->setText(QString::fromStdString(hostileNames()[1].text)); // 300 letters without a break
        frame.column->addWidget(label);
        frame.show();
        const int line = label->fontMetrics().lineSpacing();
        // Were the word's full width the minimum, the layout would have to widen the window for
        // it. Twenty average characters is the most the label may insist on.
        EXPECT_LE(label->minimumSizeHint().width(), label->fontMetrics().averageCharWidth() * 20) << selectable;
        EXPECT_LE(label->width(), 296) << "the layout gives it the window's width, not the word's";
        EXPECT_GE(label->heightForWidth(label->width()), 5 * line) << "300 letters take several lines";
        // A label lower than the height it asks for at its width would lose its last lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << selectable;
        EXPECT_TRUE(layoutProblems(frame.window).empty());
        // Drawn over its lines, not as one clipped line.
        EXPECT_GT(inkedRows(*label), 4 * line) << selectable;
        testing::saveScreenshot(frame.window, selectable ? "kit-wrapping-label-selectable" : "kit-wrapping-label");
        EXPECT_EQ(label->text().size(), 300) << "the text itself stays as it was";
    }
}

TEST(WrappingLabelTest, OrdinaryWordsStayWholeAndRightToLeftTextKeepsItsSide) {
    // Words no longer than their line wrap as in Qt's own label, at every width.
    for (const QString& text :
         {QStringLiteral("Notarization keeps every word whole"), QString::fromStdString(hostileNames()[0].text),
          QString::fromStdString(hostileNames()[2].text)}) {
        std::unique_ptr<QLabel> label(bodyLabel(text));
        QLabel qt(text);
        // The same font on both, or the two labels' sizes couldn't be compared.
        qt.setFont(label->font());
        qt.setWordWrap(true);
        EXPECT_EQ(label->minimumSizeHint().width(), qt.minimumSizeHint().width()) << text.toStdString();
        // Starts at the narrowest width Qt's label asks for, where lines break most, and ends at
        // 800, where far fewer breaks are needed.
        for (const int width : {qt.minimumSizeHint().width(), 120, 300, 800})
            EXPECT_EQ(label->heightForWidth(width), qt.heightForWidth(width)) << text.toStdString() << " at " << width;
    }
    // Empty text still takes a line, as Qt's label does, so a row doesn't jump when its text arrives.
    std::unique_ptr<QLabel> empty(bodyLabel(QString()));
    EXPECT_EQ(empty->heightForWidth(200), empty->fontMetrics().height());
}

TEST(OneLineTest, LineBreaksParagraphsAndTabsBecomeOneSpaceEach) {
    EXPECT_EQ(oneLine(QStringLiteral("Imported\nHistory")), QStringLiteral("Imported History"));
    // A carriage return with its line feed is one break, so the four control characters here
    // become three spaces.
    EXPECT_EQ(oneLine(QStringLiteral("A\r\nB\rC\tD")), QStringLiteral("A B C D"));
    // A break at the very end becomes a space too; nothing is trimmed.
    EXPECT_EQ(oneLine(QStringLiteral("A") + QChar::LineSeparator + QStringLiteral("B") + QChar::ParagraphSeparator),
              QStringLiteral("A B "));
    EXPECT_EQ(oneLine(QStringLiteral("<b>html</b>")), QStringLiteral("<b>html</b>"));
}

TEST(ElidedLabelTest, ANameWithALineBreakShowsOnOneLineAndElidesWithAnEllipsis) {
    Frame frame({200, 100});
    auto* label = new ElidedLabel(Qt::ElideRight, QStringLiteral("Imported\nHistory App With A Long Name"));
    frame.column->addWidget(label);
    frame.show();
    EXPECT_FALSE(label->text().contains(QLatin1Char('\n')));
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("…"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Imported History")));
    // text() is what the label shows at its present width, while fullText() keeps the name as it
    // was given, line break included.
    EXPECT_EQ(label->fullText(), QStringLiteral("Imported\nHistory App With A Long Name"));
    // The height is that of a single line, although the name holds a break that would make a plain
    // label two lines tall.
    EXPECT_EQ(label->sizeHint().height(), QLabel(QStringLiteral("x")).sizeHint().height());
    EXPECT_TRUE(layoutProblems(frame.window).empty());
}

TEST(ElidingButtonTest, ADestructiveButtonKeepsItsVerbAndEllipsisAndShortensTheNameInTheMiddle) {
    for (const auto& name : hostileNames()) {
        Frame frame({320, 80});
        auto* row = new QHBoxLayout;
        auto* remove = new ElidingButton;
        remove->setObjectName(QStringLiteral("remove"));
        // The title comes in three parts so that the button knows which may shrink: the name in
        // the middle gives way, the verb and the closing ellipsis don't.
        remove->setTitle(QStringLiteral("Remove "), QString::fromStdString(name.text), QStringLiteral("…"));
        row->addWidget(remove);
        row->addStretch(1);
        auto* cancel = pushButton(QStringLiteral("Cancel"), ControlSize::large);
        row->addWidget(cancel);
        frame.column->addLayout(row);
        frame.show();
        const QString shown = remove->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Remove "))) << name.label << ": " << shown.toStdString();
        // This ellipsis is the title's own last part; one that replaces letters of the name would
        // stand further in.
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << name.label;
        EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << name.label;
        // Both buttons have to fit the 296 points inside the margins, so the long title must not
        // push Cancel out.
        EXPECT_LE(remove->width() + cancel->width(), 296) << name.label;
        for (const auto& problem : layoutProblems(frame.window))
            ADD_FAILURE() << name.label << ": " << problem;
        // The name, whole or shortened, is set apart: "…" stays at the end of a right-to-left name.
        for (const auto& problem : namesOutsideIsolates(frame.window))
            ADD_FAILURE() << name.label << ": " << problem;
        if (name.label == "words300")
            testing::saveScreenshot(frame.window, "kit-eliding-button");
    }
    // With room, the whole title.
    ElidingButton short_;
    short_.setTitle(QStringLiteral("Remove "), QStringLiteral("Pebble"), QStringLiteral("…"));
    // The size hint is that of the whole title, so at this size nothing has to be shortened.
    short_.resize(short_.sizeHint());
    EXPECT_EQ(short_.text(), QStringLiteral("Remove Pebble…"));
    EXPECT_EQ(short_.fullTitle(), QStringLiteral("Remove Pebble…"));
}

TEST(PushButtonTest, ANewTitleKeepsThePaddingOfItsSize) {
    auto* button = pushButton(QStringLiteral("Build & Release"), ControlSize::large, true);
    // Padding is what the hint leaves beside the title. The title is measured with its single "&"
    // as shown; the one set below goes through actionTitle, which doubles it for Qt.
    const int padded =
        button->sizeHint().width() - button->fontMetrics().horizontalAdvance(QStringLiteral("Build & Release"));
    button->setText(actionTitle(QStringLiteral("Build & Release to Beta")));
    const int after =
        button->sizeHint().width() - button->fontMetrics().horizontalAdvance(QStringLiteral("Build & Release to Beta"));
    EXPECT_NEAR(after, padded, 1) << "the padding around the title stays when the title grows";
    // An absolute floor: comparing before with after alone would also pass with no padding at all.
    EXPECT_GE(after, 28);
    // No parent owns the button, so the test deletes it.
    delete button;
}

TEST(LayoutCheckTest, FindsCutTextsWordsWiderThanTheirLineOverlapsAndWidgetsOutsideTheWindow) {
    Frame frame({240, 200});
    auto* cut = new QLabel(QStringLiteral("A one-line text much wider than its window can hold"));
    cut->setObjectName(QStringLiteral("cut"));
    cut->setMinimumWidth(0);
    // Ignored lets the layout squeeze the label below its text's width. Under a policy that heeds
    // the hint, the window would grow and nothing would be cut.
    cut->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    frame.column->addWidget(cut);
    auto* qtWrapping = new QLabel(QString::fromStdString(hostileNames()[1].text));
    qtWrapping->setObjectName(QStringLiteral("qtWrapping"));
    qtWrapping->setWordWrap(true);
    qtWrapping->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    frame.column->addWidget(qtWrapping);
    frame.show();
    // Added by hand after the layout has run, since a layout would place it beside the others and
    // not on top. A child added to a window already shown stays hidden until its own show().
    auto* over = new QLabel(QStringLiteral("Over"), &frame.window);
    over->setObjectName(QStringLiteral("over"));
    over->setGeometry(cut->geometry());
    over->show();
    auto* outside = new QPushButton(QStringLiteral("Outside"), &frame.window);
    outside->setObjectName(QStringLiteral("outside"));
    // Reaches x 300 and y 210, past the 240 by 200 the frame was made with.
    outside->setGeometry(200, 180, 100, 30);
    outside->show();

    const auto problems = layoutProblems(frame.window);
    // Both strings must stand in the same message, or one finding's name could pair with another's
    // fault and pass.
    const auto mentions = [&](const std::string& name, const std::string& what) {
        for (const auto& problem : problems)
            if (problem.find(name) != std::string::npos && problem.find(what) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(mentions("/cut", "needs")) << ::testing::PrintToString(problems);
    EXPECT_TRUE(mentions("/qtWrapping", "has a word")) << ::testing::PrintToString(problems);
    EXPECT_TRUE(mentions("drawn over", "\"Over\"")) << ::testing::PrintToString(problems);
    EXPECT_TRUE(mentions("/outside", "cut off by its window")) << ::testing::PrintToString(problems);
}

TEST(LayoutCheckTest, AWellLaidOutWindowPassesWithEveryHostileName) {
    for (const auto& name : hostileNames()) {
        // Much taller than the other frames, so that the wrapped long names have height to spare.
        Frame frame({300, 1000});
        frame.column->addWidget(titleLabel(QString::fromStdString(name.text)));
        frame.column->addWidget(new ElidedLabel(Qt::ElideMiddle, QString::fromStdString(name.text)));
        frame.column->addWidget(captionLabel(QString::fromStdString(name.text)));
        frame.show();
        for (const auto& problem : layoutProblems(frame.window))
            ADD_FAILURE() << name.label << ": " << problem;
    }
}

} // namespace
} // namespace qm::kit
