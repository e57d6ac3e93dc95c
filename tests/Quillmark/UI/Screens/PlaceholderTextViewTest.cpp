// The notes editor's placeholder names the app, whose name may be one long word: it must stay inside the editor.
#include "Quillmark/UI/Screens/PlaceholderTextView.hpp"

#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

/// Black on white, so any ink is told from the background.
void inkOnPaper(PlaceholderTextView& view) {
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::PlaceholderText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    view.setPalette(palette);
}

/// The editor's text area as it is drawn.
QImage drawn(PlaceholderTextView& view) {
    view.show();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.viewport()->render(&image);
    return image;
}

/// Whether any pixel of the columns [from, to) and rows [top, bottom) differs from white.
bool inked(const QImage& image, int from, int to, int top, int bottom) {
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(0, from); x < std::min(to, image.width()); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
    return false;
}

TEST(PlaceholderTextViewTest, APlaceholderWithAWordLongerThanTheLineWrapsInsideTheEditor) {
    struct Case {
        const char* label;
        QString placeholder;
    };
    const std::vector<Case> cases{
        {"words", QStringLiteral("People see this when Tally offers them the update. Markdown works here.")},
        {"unbroken",
         QStringLiteral("People see this when %1 offers them the update.").arg(QString(300, QLatin1Char('W')))},
    };
    for (const auto& c : cases) {
        PlaceholderTextView view;
        inkOnPaper(view);
        view.resize(300, 160);
        view.setPlaceholder(c.placeholder);
        const QImage image = drawn(view);
        saveScreenshot(view, std::string("placeholder-") + c.label);
        const QRectF room = view.placeholderRect();
        EXPECT_FALSE(inked(image, int(room.right()) + 1, image.width(), 0, image.height()))
            << c.label << ": nothing is drawn past the placeholder's right margin";
        const int line = view.fontMetrics().height();
        EXPECT_TRUE(inked(image, 0, image.width(), int(room.top()) + line, int(room.top()) + 2 * line))
            << c.label << ": the text goes on to a second line";
    }
}

TEST(PlaceholderTextViewTest, ThePlaceholderGoesWithTheFirstCharacter) {
    PlaceholderTextView view;
    inkOnPaper(view);
    view.resize(300, 160);
    view.setPlaceholder(QStringLiteral("People see this when Tally offers them the update."));
    view.setPlainText(QStringLiteral(" "));
    const QImage typed = drawn(view);
    const QRectF room = view.placeholderRect();
    EXPECT_FALSE(inked(typed, int(room.left()) + 12, int(room.right()), 0, typed.height() / 2))
        << "a space is all that shows";
}

// Notes are Markdown source: a program that offers what it copied as Markdown first (as editors and browsers do)
// must not have it turned into formatting, which a plain editor would keep only as bare words.
TEST(PlaceholderTextViewTest, APasteTakesTheTextAsItIs) {
    const QString notes = QStringLiteral("## Faster\n\n- **Sync** in half the time");
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/markdown"), notes.toUtf8());
    data->setText(notes);
    QGuiApplication::clipboard()->setMimeData(data);
    PlaceholderTextView view;
    view.show();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.toPlainText().toStdString(), notes.toStdString());
    QGuiApplication::clipboard()->clear();
}

} // namespace
} // namespace qm::testing
