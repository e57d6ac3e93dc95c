/*
 * Searches the texts a window shows or tells assistive tools for right-to-left or
 * direction-controlled characters that could turn the sentence around them. Texts are gathered in
 * two passes, over the visible widgets and then over the accessibility tree, each with a note of
 * where it was found. A text is then scanned paragraph by paragraph, counting open isolates, and a
 * fault is reported unless the paragraph is nothing but a name from hostileNames(). A
 * right-to-left name that isn't on that list is reported even when it stands alone outside an
 * isolate.
 */
#include "Quillmark/UI/Support/NamesSetApart.hpp"

#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace qm::testing {

namespace {

bool isDirectionControl(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool opensIsolate(char32_t c) {
    return c >= 0x2066 && c <= 0x2068;
}

/// A letter or mark that only a user's name brings into our texts: it could turn the sentence around it.
bool turnsASentence(char32_t c) {
    // Isolate controls aren't listed, since nameOutsideIsolate counts them as depth before it asks
    // here.
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirRLE:
    case QChar::DirLRO:
    case QChar::DirRLO:
    case QChar::DirPDF:
        return true;
    default:
        return false;
    }
}

/// The text as a name is compared: direction controls left out, and the joiner Qt puts before a "…" that cuts an
/// Arabic word; line breaks and tabs as spaces, "&&" as the "&" a button shows, letter case folded.
QString comparable(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (isDirectionControl(c) || c == 0x200C || c == 0x200D)
            continue;
        if (c == '\n' || c == '\r' || c == '\t')
            out += QLatin1Char(' ');
        else
            out += QString::fromUcs4(&c, 1);
    }
    out.replace(QLatin1String("&&"), QLatin1String("&"));
    return out.toCaseFolded();
}

/// Whether `paragraph` is one of the hostile names alone, whole or shortened in one or more places with "…".
bool isANameAlone(const QString& paragraph) {
    static const std::vector<QString> names = [] {
        std::vector<QString> all;
        for (const HostileName& name : hostileNames())
            for (const std::string* text : {&name.text, &name.track})
                if (!text->empty())
                    all.push_back(comparable(QString::fromStdString(*text)));
        return all;
    }();
    // A name cut to "Imported…App" gives the pieces "imported" and "app", each looked up in the
    // names by itself; a piece such as "remove tally" is in none, so the paragraph counts as a
    // sentence.
    const QStringList pieces = comparable(paragraph).split(QChar(0x2026), Qt::SkipEmptyParts);
    bool any = false;
    for (const QString& piece : pieces) {
        const QString part = piece.trimmed();
        if (part.isEmpty())
            continue;
        any = true;
        if (std::none_of(names.begin(), names.end(), [&](const QString& name) { return name.contains(part); }))
            return false;
    }
    return any;
}

/// A text shown as rich text (a label's, a tool tip's), as the words it shows.
QString shownWords(const QString& text, bool rich) {
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

bool insideATextDocument(const QWidget* widget) {
    // The walk starts at the widget itself, so an editor counts as well as its viewport and
    // whatever sits inside it.
    for (; widget != nullptr; widget = widget->parentWidget())
        if (qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr)
            return true;
    return false;
}

void addAccessibleTexts(QAccessibleInterface* iface, const QWidget& window, std::vector<ShownText>& texts,
                        const std::string& where, int depth) {
    // Returning here leaves out the whole subtree; the depth limit ends the walk even if children
    // lead back to an ancestor.
    if (iface == nullptr || !iface->isValid() || depth > 60 || iface->state().invisible)
        return;
    // Null for an item that isn't a widget; its path is then its parent's with "/item" added.
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget != nullptr && widget != &window && (widget->window() != &window || insideATextDocument(widget)))
        return;
    const std::string here = widget != nullptr ? pathOf(*widget, window) : where + "/item";
    texts.push_back({here + " (accessible name)", iface->text(QAccessible::Name)});
    texts.push_back({here + " (accessible description)", iface->text(QAccessible::Description)});
    for (int i = 0; i < iface->childCount(); ++i)
        addAccessibleTexts(iface->child(i), window, texts, here, depth + 1);
}

} // namespace

// Paragraphs are judged one by one because the bidirectional algorithm treats them so: an isolate
// ends with its paragraph at the latest. "Remove " before a bare Hebrew name faults at the name's
// first letter, say "U+05E2 outside an isolate"; between U+2068 and U+2069 the depth is 1 and the
// same letters pass.
std::optional<std::string> nameOutsideIsolate(const QString& text) {
    QString normalized = text;
    normalized.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : normalized.split(QLatin1Char('\n'))) {
        int depth = 0;
        std::optional<std::string> fault;
        for (const char32_t c : paragraph.toUcs4()) {
            if (opensIsolate(c)) {
                ++depth;
            } else if (c == 0x2069) {
                if (depth == 0 && !fault)
                    fault = "a closing isolate (U+2069) that closes nothing";
                // Held at 0, or a stray closer would leave the next isolate at depth 0 and its
                // name would count as bare.
                depth = std::max(0, depth - 1);
            } else if (depth == 0 && turnsASentence(c) && !fault) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
                fault = std::string(code) + " outside an isolate";
            }
        }
        // An isolate left open takes in the rest of the paragraph, sentence included.
        if (!fault && depth > 0)
            fault = "an isolate left open at its end";
        // A name standing alone has no sentence around it to turn, so its fault is dropped.
        if (fault && !isANameAlone(paragraph))
            return "lets a name turn it around: " + *fault + " in \"" + shortText(paragraph, 60) + "\"";
    }
    return std::nullopt;
}

std::vector<ShownText> shownTexts(QWidget& window) {
    std::vector<ShownText> texts;
    texts.push_back({pathOf(window, window) + " (window title)", window.windowTitle()});
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* widget : widgets) {
        if (widget != &window && (!widget->isVisibleTo(&window) || widget->isWindow()))
            continue;
        if (insideATextDocument(widget))
            continue;
        const std::string where = pathOf(*widget, window);
        const auto add = [&](const char* what, const QString& text) {
            if (!text.isEmpty())
                texts.push_back({where + " (" + what + ")", text});
        };
        add("tool tip", shownWords(widget->toolTip(), Qt::mightBeRichText(widget->toolTip())));
        add("accessible name", widget->accessibleName());
        add("accessible description", widget->accessibleDescription());
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            add("text", shownWords(label->text(), rich));
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add("title", button->text());
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            add("text", field->text());
            add("placeholder", field->placeholderText());
        } else if (const auto* picker = qobject_cast<const QComboBox*>(widget)) {
            // Items are read whether or not they are selected, since opening the list shows them
            // too.
            for (int i = 0; i < picker->count(); ++i)
                add("item", picker->itemText(i));
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add("tab", tabs->tabText(i));
                add("tab tool tip", tabs->tabToolTip(i));
            }
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            add("title", group->title());
        }
    }
    // This pass adds what the widgets' own properties don't hold, such as a name Qt derives from a
    // button's title, and items that aren't widgets; a name set on a widget can be listed twice.
    addAccessibleTexts(QAccessible::queryAccessibleInterface(&window), window, texts, pathOf(window, window), 0);
    return texts;
}

std::vector<std::string> namesOutsideIsolates(const std::vector<ShownText>& texts) {
    std::vector<std::string> problems;
    // A text gives at most one problem, since the check stops at its first faulty paragraph.
    for (const ShownText& shown : texts)
        if (const auto problem = nameOutsideIsolate(shown.text))
            problems.push_back(shown.where + " " + *problem);
    return problems;
}

std::vector<std::string> namesOutsideIsolates(QWidget& window) {
    return namesOutsideIsolates(shownTexts(window));
}

} // namespace qm::testing
