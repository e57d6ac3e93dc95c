#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace qm::testing {

/// Why `text` lets a name turn the sentence around it, or none: a right-to-left letter, an Arabic digit or a
/// direction control (an embedding, an override, a closing isolate that closes nothing) stands outside an isolate,
/// or an isolate is left open at a paragraph's end. Letters like these come only from the user's names, and a name
/// goes into a sentence set apart (`text::sentence`). A paragraph that is a hostile name alone (`hostileNames()`),
/// whole or shortened with "…", needs no isolate: there is no sentence around it to turn.
std::optional<std::string> nameOutsideIsolate(const QString& text);

/// Every text `window` shows a person or tells a screen reader, with where it is: the texts of its labels and
/// buttons, the placeholders and items of its fields and pickers, tab titles, tool tips, its title, and every
/// name and description in its accessibility tree; hidden widgets aside. Text documents (a diff, a log, release
/// notes) show the user's own files and are left out.
struct ShownText {
    std::string where;
    QString text;
};
std::vector<ShownText> shownTexts(QWidget& window);

/// One sentence per text of `window` (`shownTexts`) that lets a name turn it around (`nameOutsideIsolate`).
std::vector<std::string> namesOutsideIsolates(QWidget& window);
/// The same for texts shown outside the windows a test looks at (notifications, alerts and panels it recorded).
std::vector<std::string> namesOutsideIsolates(const std::vector<ShownText>& texts);

} // namespace qm::testing
