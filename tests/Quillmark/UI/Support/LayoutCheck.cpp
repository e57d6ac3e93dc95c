#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include "Quillmark/UI/Support/AccessCheck.hpp"
#include "Quillmark/UI/Support/DrawnText.hpp"
#include "Quillmark/UI/Support/NamesSetApart.hpp"
#include "Quillmark/UI/Support/PaintedContrast.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>

namespace qm::testing {

namespace {

/// Rounding in Qt's layouts and text measures can leave a pixel either way.
constexpr int slack = 1;
/// The least room a push button leaves on either side of its title, in points.
constexpr int minimumButtonSide = 8;

bool elidesByDesign(const QWidget& widget) {
    return widget.property("qmElides").toBool();
}

std::string sizeText(QSize size) {
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

QString textOf(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    return {};
}

/// The room a text widget needs that it doesn't get, or none.
std::optional<std::string> textWithoutRoom(const QWidget& widget) {
    const QSize has = widget.size();
    if (elidesByDesign(widget)) {
        const QSize least = widget.minimumSizeHint();
        const int oneLine = widget.sizeHint().height();
        if (least.width() > has.width() + slack || oneLine > has.height() + slack)
            return "elides but needs at least " + std::to_string(least.width()) + " wide and one line of " +
                   std::to_string(oneLine) + ", gets " + sizeText(has);
        return std::nullopt;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->wordWrap()) {
            const int widestWord = label->minimumSizeHint().width();
            const int height = label->heightForWidth(has.width());
            if (widestWord > has.width() + slack)
                return "wraps but has a word " + std::to_string(widestWord) + " wide in " + std::to_string(has.width());
            if (height > has.height() + slack)
                return "wraps to " + std::to_string(height) + " high at width " + std::to_string(has.width()) +
                       ", gets " + std::to_string(has.height());
            return std::nullopt;
        }
    }
    const QSize needs = widget.sizeHint();
    if (needs.width() > has.width() + slack || needs.height() > has.height() + slack)
        return "needs " + sizeText(needs) + ", gets " + sizeText(has);
    // A bezelled button's title keeps clear of its bezel; the style's own margin all but touches it.
    if (const auto* button = qobject_cast<const QPushButton*>(&widget); button && !button->isFlat()) {
        QString title = button->text();
        title.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const int titleWidth = button->fontMetrics().horizontalAdvance(title);
        const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        const int side = (has.width() - titleWidth - iconWidth) / 2;
        if (!title.isEmpty() && side < minimumButtonSide)
            return "leaves its title " + std::to_string(side) + " on each side, not " +
                   std::to_string(minimumButtonSide);
    }
    return std::nullopt;
}

/// Whether `area`'s viewport lets its content lie past its edge in that direction (the user scrolls to it).
/// The text with its direction controls left out and its blanks trimmed.
QString bareText(const QString& text) {
    return withoutDirectionControls(text).trimmed();
}

/// Whether `leftmost`, the text of the leftmost run of a text's first line, is where it is drawn when the paragraph
/// is laid out left to right: the start of a text that starts with a left-to-right letter; from inside the name it
/// starts with, isolated or not, when that is right to left (its last word is drawn first, at the left).
bool leftmostAsLeftToRight(const QString& text, const QString& leftmost) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start < text.size() && text.at(start).unicode() >= 0x2066 && text.at(start).unicode() <= 0x2068) {
        int depth = 0;
        for (qsizetype i = start; i < text.size(); ++i) {
            const char16_t u = text.at(i).unicode();
            depth += (u >= 0x2066 && u <= 0x2068) ? 1 : (u == 0x2069 ? -1 : 0);
            if (depth == 0)
                return bareText(text.mid(start, i - start + 1)).contains(leftmost);
        }
        return bareText(text.mid(start)).contains(leftmost);
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar::Direction direction = text.at(i).direction();
        if (direction == QChar::DirL)
            return bareText(text.mid(start)).startsWith(leftmost);
        if (direction != QChar::DirR && direction != QChar::DirAL)
            continue;
        // A right-to-left start: everything up to the first left-to-right letter.
        qsizetype end = i;
        while (end < text.size() && text.at(end).direction() != QChar::DirL)
            ++end;
        return bareText(text.mid(start, end - start)).contains(leftmost);
    }
    return bareText(text.mid(start)).startsWith(leftmost);
}

/// A label of a left-to-right window must draw its text's start at its leading (left) edge: the first word of an
/// English sentence, or the name it starts with. A paragraph laid out right to left because its first letter is
/// right-to-left puts the sentence's end there, or pushes a left-aligned name to the right.
std::optional<std::string> startsAwayFromLeadingEdge(QLabel& label) {
    if (label.layoutDirection() != Qt::LeftToRight || !label.pixmap().isNull() || label.textFormat() == Qt::RichText)
        return std::nullopt;
    const QString text = bareText(label.text());
    if (text.isEmpty())
        return std::nullopt;
    const auto lines = drawnLines(label);
    if (lines.empty())
        return std::nullopt;
    const DrawnLine& first = lines.front();
    const QString leftmost = bareText(first.leftmostRun);
    if (!leftmostAsLeftToRight(label.text(), leftmost))
        return "starts its first line with \"" + leftmost.toStdString() + "\": its text is laid out right to left";
    const Qt::Alignment alignment = QStyle::visualAlignment(Qt::LeftToRight, label.alignment());
    if (alignment & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify))
        return std::nullopt;
    const int edge = label.contentsRect().left() + label.margin() + std::max(0, label.indent());
    if (first.left > edge + 2)
        return "starts its text " + std::to_string(static_cast<int>(first.left - edge)) +
               " points from its leading edge: its text is laid out right to left";
    return std::nullopt;
}

bool scrolls(const QAbstractScrollArea& area, Qt::Orientation direction) {
    const auto policy = direction == Qt::Horizontal ? area.horizontalScrollBarPolicy() : area.verticalScrollBarPolicy();
    return policy != Qt::ScrollBarAlwaysOff;
}

const QAbstractScrollArea* scrollAreaOfViewport(const QWidget& widget) {
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget.parentWidget());
    return area != nullptr && area->viewport() == &widget ? area : nullptr;
}

/// Where an ancestor cuts `widget` off, or none: its rectangle is walked up to the window, cut by every ancestor
/// except where a scroll area's viewport scrolls.
std::optional<std::string> cutOff(const QWidget& widget, const QWidget& window) {
    QRect rect(QPoint(0, 0), widget.size());
    for (const QWidget* child = &widget; child != &window && child->parentWidget() != nullptr;
         child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        rect.translate(child->pos());
        const QRect kept = rect.intersected(parent->rect());
        int lostWide = rect.width() - kept.width();
        int lostHigh = rect.height() - kept.height();
        // What a scroll area's viewport hides, the user scrolls to: only what it can't scroll to is lost.
        if (const auto* area = scrollAreaOfViewport(*parent)) {
            if (scrolls(*area, Qt::Horizontal))
                lostWide = 0;
            if (scrolls(*area, Qt::Vertical))
                lostHigh = 0;
        }
        if (lostWide > slack || lostHigh > slack) {
            const std::string by = parent == &window ? std::string("its window") : pathOf(*parent, window);
            return "is cut off by " + by + " (" + std::to_string(lostWide) + " wide, " + std::to_string(lostHigh) +
                   " high lost)";
        }
        rect = kept;
        if (rect.isEmpty())
            return std::nullopt; // scrolled out of sight entirely: nothing of it is drawn
    }
    return std::nullopt;
}

/// The innermost visible widget inside `widget` that asks for more width than `widget`'s parent has, in a
/// report's words: what pushes the content past its edge.
std::string widestInside(const QWidget& widget, const QWidget& window) {
    const int room = widget.parentWidget() != nullptr ? widget.parentWidget()->width() : widget.width();
    const auto depth = [&](const QWidget* each) {
        int d = 0;
        for (; each != &widget && each != nullptr; each = each->parentWidget())
            ++d;
        return d;
    };
    const QWidget* culprit = nullptr;
    for (const QWidget* each : widget.findChildren<QWidget*>()) {
        if (!each->isVisibleTo(&window) || each->minimumSizeHint().width() <= room)
            continue;
        if (culprit == nullptr || depth(each) > depth(culprit))
            culprit = each;
    }
    if (culprit == nullptr)
        return {};
    const QString text = textOf(*culprit);
    return "; it holds " + pathOf(*culprit, window) + (text.isEmpty() ? "" : " \"" + shortText(text) + "\"") +
           ", at least " + std::to_string(culprit->minimumSizeHint().width()) + " wide";
}

bool showsText(const QWidget& widget) {
    return !textOf(widget).trimmed().isEmpty();
}

bool isSheet(const QWidget& window) {
    return qobject_cast<const QDialog*>(&window) != nullptr && window.windowModality() == Qt::WindowModal &&
           window.parentWidget() != nullptr;
}

/// The window a sheet belongs to: a sheet of a sheet belongs to the window beneath both.
const QWidget& ownerOf(const QWidget& sheet) {
    const QWidget* owner = sheet.parentWidget()->window();
    while (isSheet(*owner))
        owner = owner->parentWidget()->window();
    return *owner;
}

/// A window's content area on the screen: inside its title bar and below its menu bar.
QRect contentArea(const QWidget& window) {
    QRect area = window.geometry();
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        if (bar->isVisible() && !bar->isNativeMenuBar())
            area.setTop(std::max(area.top(), bar->mapToGlobal(QPoint(0, bar->height())).y()));
    return area;
}

void settleLayout(QWidget& window) {
    window.ensurePolished();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        if (auto* layout = window.layout())
            layout->activate();
    }
}

} // namespace

std::string shortText(const QString& text, int most) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    if (line.size() > most)
        line = line.left(most - 3) + QStringLiteral("...");
    return line.toStdString();
}

std::string pathOf(const QWidget& widget, const QWidget& window) {
    std::string path;
    for (const QWidget* each = &widget; each != nullptr; each = each->parentWidget()) {
        const std::string name = each->objectName().isEmpty() ? std::string(each->metaObject()->className())
                                                              : each->objectName().toStdString();
        path = path.empty() ? name : name + "/" + path;
        if (each == &window)
            break;
    }
    return path;
}

QRect seenRect(const QWidget& widget, const QWidget& window) {
    QRect rect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* each = widget.parentWidget(); each != nullptr; each = each->parentWidget()) {
        rect = rect.intersected(QRect(each->mapTo(&window, QPoint(0, 0)), each->size()));
        if (each == &window)
            break;
    }
    return rect;
}

std::vector<std::string> layoutProblems(QWidget& window) {
    settleLayout(window);
    std::vector<std::string> problems;
    const auto report = [&](const QWidget& widget, const std::string& what) {
        const QString text = textOf(widget);
        problems.push_back(pathOf(widget, window) + (text.isEmpty() ? "" : " \"" + shortText(text) + "\"") + " " +
                           what);
    };

    std::vector<const QWidget*> texts;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->isWindow())
            continue;
        if (seenRect(*widget, window).isEmpty())
            continue; // scrolled out of sight
        if (const auto cut = cutOff(*widget, window)) {
            // Report the outermost widget cut: its children are cut with it. Name what inside it asks for the
            // most width, the usual reason.
            const QWidget* parent = widget->parentWidget();
            if (parent == nullptr || parent == &window || !cutOff(*parent, window))
                report(*widget, *cut + widestInside(*widget, window));
        }
        const bool isText =
            qobject_cast<QLabel*>(widget) != nullptr || qobject_cast<QAbstractButton*>(widget) != nullptr;
        if (!isText || !showsText(*widget))
            continue;
        if (const auto short_ = textWithoutRoom(*widget))
            report(*widget, *short_);
        if (auto* label = qobject_cast<QLabel*>(widget))
            if (const auto away = startsAwayFromLeadingEdge(*label))
                report(*widget, *away);
        texts.push_back(widget);
    }

    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            if (texts[i]->isAncestorOf(texts[j]) || texts[j]->isAncestorOf(texts[i]))
                continue;
            const QRect overlap = seenRect(*texts[i], window).intersected(seenRect(*texts[j], window));
            if (overlap.width() > slack && overlap.height() > slack)
                report(*texts[i], "is drawn over " + pathOf(*texts[j], window) + " \"" + shortText(textOf(*texts[j])) +
                                      "\" (" + sizeText(overlap.size()) + ")");
        }

    if (qobject_cast<QDialog*>(&window) != nullptr) {
        const QRect frame = window.frameGeometry();
        const auto where = [&] {
            return sizeText(frame.size()) + " at " + std::to_string(frame.x()) + "," + std::to_string(frame.y());
        };
        if (isSheet(window)) {
            const QWidget& owner = ownerOf(window);
            const QRect content = contentArea(owner);
            if (!content.adjusted(-slack, -slack, slack, slack).contains(frame))
                problems.push_back(pathOf(window, window) + " leaves its window: " + where() +
                                   ", the window's content area is " + sizeText(content.size()) + " at " +
                                   std::to_string(content.x()) + "," + std::to_string(content.y()));
        }
        const QWidget& owner = isSheet(window) ? ownerOf(window) : window;
        if (auto* screen = owner.screen()) {
            // Up and down: a sheet is held inside its window, an alert is centred on its screen.
            const QRect free = screen->availableGeometry();
            if (frame.top() < free.top() || frame.bottom() > free.bottom())
                problems.push_back(pathOf(window, window) + " reaches past its screen: " + where() +
                                   " on a screen of " + sizeText(free.size()));
        }
    }
    return problems;
}

namespace {

/// Every visible widget under `root` with its least and preferred sizes and its place: set QM_LAYOUT_TREE=1 to
/// see it beside a failed check.
std::string tree(const QWidget& root, const QWidget& window, int depth = 0) {
    std::string out = std::string(2 * depth, ' ') + pathOf(root, *root.parentWidget()) + " \"" +
                      shortText(textOf(root)) + "\" least " + sizeText(root.minimumSizeHint()) + " wants " +
                      sizeText(root.sizeHint()) + " has " + sizeText(root.size()) + "\n";
    for (const QWidget* child : root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(&window))
            out += tree(*child, window, depth + 1);
    return out;
}

} // namespace

void expectWholeLayout(QWidget& window, const std::string& screenshot) {
    const auto problems = layoutProblems(window);
    for (const std::string& problem : problems)
        ADD_FAILURE() << screenshot << ": " << problem;
    if (!problems.empty() && qEnvironmentVariableIsSet("QM_LAYOUT_TREE"))
        std::cerr << tree(window, window);
    saveScreenshot(window, screenshot);
    for (const std::string& problem : contrastProblemsInLightAndDark(window))
        ADD_FAILURE() << screenshot << ": " << problem;
    // After the picture: walking with Tab scrolls to what it reaches.
    for (const std::string& problem : accessibilityProblems(window))
        ADD_FAILURE() << screenshot << ": " << problem;
    for (const std::string& problem : keyboardProblems(window))
        ADD_FAILURE() << screenshot << ": " << problem;
    for (const std::string& problem : namesOutsideIsolates(window))
        ADD_FAILURE() << screenshot << ": " << problem;
}

const std::vector<HostileName>& hostileNames() {
    static const std::vector<HostileName> names = [] {
        std::string words;
        while (words.size() < 300)
            words += "Quill ";
        words.resize(300);
        std::string unbroken;
        for (int i = 0; unbroken.size() < 300; ++i)
            unbroken += static_cast<char>('A' + i % 26);
        std::string eighty;
        for (int i = 0; eighty.size() < 80; ++i)
            eighty += static_cast<char>('a' + i % 26);
        return std::vector<HostileName>{
            {"words300", words, ""},
            {"unbroken300", unbroken, ""},
            {"rightToLeft",
             "\xD7\xA2\xD7\x95\xD7\xA8\xD7\x9A \xD7\x98\xD7\xA7\xD7\xA1\xD7\x98 "
             "\xD8\xA7\xD9\x84\xD9\x85\xD8\xAD\xD8\xB1\xD8\xB1 \xD7\x97\xD7\x93\xD7\xA9",
             "\xD8\xAA\xD8\xAC\xD8\xB1\xD9\x8A\xD8\xA8\xD9\x8A"},
            {"markup", "<b>html</b>", ""},
            {"lineBreak", "Imported\nHistory App", ""},
            {"eighty", eighty, ""},
            // A direction control between Latin letters: a sentence that takes the name bare is drawn backwards
            // from there on ("Remove Tal\u202Ely Notes…" reads "Remove Tal…setoN yl").
            {"override", "Tal\u202Ely Notes", "Nigh\u202Etly"},
        };
    }();
    return names;
}

} // namespace qm::testing
