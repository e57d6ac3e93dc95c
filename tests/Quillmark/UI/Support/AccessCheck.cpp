#include "Quillmark/UI/Support/AccessCheck.hpp"

#include "Quillmark/UI/Kit/ElidedLabel.hpp"
#include "Quillmark/UI/Kit/WrappingLabel.hpp"
#include "Quillmark/UI/Presentation/AlertDialog.hpp"
#include "Quillmark/UI/Support/LayoutCheck.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QImage>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <iostream>
#include <cstdlib>
#include <map>
#include <set>

namespace qm::testing {

namespace {

/// Rounding in Qt's layouts can leave a pixel either way.
constexpr int slack = 1;

std::string nameOf(const QWidget& widget) {
    return widget.objectName().isEmpty() ? std::string(widget.metaObject()->className())
                                         : widget.objectName().toStdString();
}

/// "window/…/widget" by object names, class names where a widget has none; named ancestors only, so a path stays
/// short enough to read.
std::string pathOf(const QWidget* widget, const QWidget& window) {
    if (widget == nullptr)
        return "nothing";
    std::string path = nameOf(*widget);
    for (const QWidget* each = widget->parentWidget(); each != nullptr && each != &window;
         each = each->parentWidget())
        if (!each->objectName().isEmpty() && !each->objectName().startsWith(QLatin1String("qt_")))
            path = each->objectName().toStdString() + "/" + path;
    return path;
}

std::string quoted(const QString& text) {
    return "\"" + shortText(text, 50) + "\"";
}

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

/// Whether `widget` or an ancestor up to `window` has no room at all: it can't be seen.
bool hidden(const QWidget& widget, const QWidget& window) {
    if (!widget.isVisible())
        return true;
    for (const QWidget* each = &widget; each != nullptr; each = each->parentWidget()) {
        if (each->width() <= 0 || each->height() <= 0)
            return true;
        if (each == &window)
            break;
    }
    return false;
}

bool isTextBox(const QWidget* widget) {
    return qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

/// A scroll area that is only a scroll area: it has nothing of its own to act on.
bool isBareScrollArea(const QWidget* widget) {
    return qobject_cast<const QAbstractScrollArea*>(widget) != nullptr &&
           qobject_cast<const QAbstractItemView*>(widget) == nullptr && !isTextBox(widget);
}

/// The controls a person expects Tab to reach.
std::vector<QWidget*> tabStops(QWidget& window) {
    std::vector<QWidget*> stops;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->window() != &window || !widget->isEnabled() || widget->focusProxy() != nullptr ||
            (widget->focusPolicy() & Qt::TabFocus) == 0 || hidden(*widget, window) || isBareScrollArea(widget))
            continue;
        // Parts of a composite control (a spin box's field, a table's editor) go with it.
        bool part = false;
        for (const QWidget* each = widget->parentWidget(); each != nullptr && each != &window;
             each = each->parentWidget())
            part = part || (each->focusProxy() == nullptr && (each->focusPolicy() & Qt::TabFocus) != 0 &&
                            !isBareScrollArea(each) && qobject_cast<const QAbstractScrollArea*>(each) != nullptr);
        if (!part)
            stops.push_back(widget);
    }
    return stops;
}

/// The buttons Tab treats as one stop with `widget`: one choice out of a group, whose other choices the arrow keys
/// reach.
std::vector<QWidget*> choicesWith(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr)
        return {widget};
    if (button->group() != nullptr && button->group()->exclusive()) {
        std::vector<QWidget*> all;
        for (QAbstractButton* each : button->group()->buttons())
            all.push_back(each);
        return all;
    }
    if (button->autoExclusive() && button->parentWidget() != nullptr) {
        std::vector<QWidget*> all;
        for (QAbstractButton* each : button->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (each->autoExclusive())
                all.push_back(each);
        return all;
    }
    return {widget};
}

/// Where a person reads `widget` in the window: content scrolled out of a scroll area is read where the scroll area
/// is, at the edge it lies beyond.
QRect readingRect(const QWidget& widget, const QWidget& window) {
    QRect rect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* each = widget.parentWidget(); each != nullptr && each != &window; each = each->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(each->parentWidget());
        if (area == nullptr || area->viewport() != each)
            continue;
        const QRect port(each->mapTo(&window, QPoint(0, 0)), each->size());
        const int top = std::clamp(rect.top(), port.top(), port.bottom());
        const int bottom = std::clamp(rect.bottom(), port.top(), port.bottom());
        rect = QRect(QPoint(rect.left(), top), QPoint(rect.right(), bottom));
    }
    return rect;
}

/// Whether `later`, reached or read right after `earlier`, plainly comes before it in reading order: wholly above
/// it (a rounding pixel of overlap aside) and not wholly on its trailing side, or on its line and wholly on its
/// leading side. On one line means their heights overlap by at least half the shorter one's, so a label beside a
/// taller button shares its line. Two that overlap, that lie only partly beside each other, or one above and
/// trailing the other (a button beside a column of texts, level with its first) are in no plain order.
bool readsBefore(const QRect& later, const QRect& earlier, Qt::LayoutDirection direction) {
    const bool leftToRight = direction == Qt::LeftToRight;
    const bool leading = leftToRight ? later.right() < earlier.left() + slack : later.left() > earlier.right() - slack;
    const bool trailing = leftToRight ? later.left() > earlier.right() - slack : later.right() < earlier.left() + slack;
    if (later.bottom() < earlier.top() + slack && later.top() < earlier.top())
        return !trailing;
    const int shared = std::min(later.bottom(), earlier.bottom()) - std::max(later.top(), earlier.top()) + 1;
    const bool sameLine = shared > slack && 2 * shared >= std::min(later.height(), earlier.height());
    return sameLine && leading;
}

/// How many pixels of two pictures of one widget a person sees differ: at least a fifth of the full range in a
/// channel.
int visiblyDifferent(const QImage& one, const QImage& other) {
    if (one.size() != other.size())
        return one.width() * one.height();
    int count = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QColor a = one.pixelColor(x, y);
            const QColor b = other.pixelColor(x, y);
            const int most = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                       std::abs(a.blue() - b.blue())});
            count += most >= 51 ? 1 : 0;
        }
    return count;
}

/// What shows whether `widget` has the focus: the widget itself, or for a text box (whose caret is too thin to
/// tell) the box with whatever frames it closely, a card whose ring goes round it; the box itself when nothing does.
QWidget* markHolder(QWidget* widget, const QWidget& window) {
    if (!isTextBox(widget))
        return widget;
    constexpr int frame = 4; // the most a frame round a box adds on a side
    QWidget* holder = widget;
    for (QWidget* each = widget->parentWidget(); each != nullptr && each != &window; each = each->parentWidget()) {
        if (each->width() > widget->width() + 2 * frame || each->height() > widget->height() + 2 * frame)
            break;
        holder = each;
    }
    return holder;
}

/// Notes a Return that reaches the widgets it watches.
class ReturnWatch final : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
            seen = true;
        return false;
    }
};

/// Whether Return typed on `button`, which has the keyboard, presses that button: it claims the key before any key
/// of its window (a screen's own Return) and takes it rather than passing it on, where a dialog would press its
/// default button instead. Nothing acts: the button's and its group's signals are held meanwhile.
bool returnPressesIt(QAbstractButton& button) {
    QKeyEvent claim(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    claim.ignore();
    QApplication::sendEvent(&button, &claim);
    if (!claim.isAccepted())
        return false;
    ReturnWatch passedOn;
    for (QWidget* each = button.parentWidget(); each != nullptr; each = each->parentWidget())
        each->installEventFilter(&passedOn);
    const QSignalBlocker holdButton(&button);
    const QSignalBlocker holdGroup(button.group());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&button, &press);
    for (QWidget* each = button.parentWidget(); each != nullptr; each = each->parentWidget())
        each->removeEventFilter(&passedOn);
    return !passedOn.seen;
}

/// A button Return is expected to press while it has the keyboard: a push or tool button that is no choice or switch.
QAbstractButton* plainButton(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    const bool push = qobject_cast<QPushButton*>(widget) != nullptr || qobject_cast<QToolButton*>(widget) != nullptr;
    return push && !button->isCheckable() ? button : nullptr;
}

/// Sends a key to where the window's focus is, as typing would, and answers where the focus is after it.
QWidget* press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
    return window.focusWidget();
}

} // namespace

std::vector<std::string> restingFocusProblems(QWidget& window) {
    std::vector<std::string> problems;
    QWidget* focused = window.focusWidget();
    if (focused == nullptr || focused == &window)
        return problems;
    const std::string where = "the keyboard rests on " + pathOf(focused, window);
    if (hidden(*focused, window)) {
        problems.push_back(where + ", which is hidden");
        return problems;
    }
    if (accessibleName(focused).trimmed().isEmpty())
        problems.push_back(where + ", which has no name");
    // Widgets draw their focus only where the application's focus is, in the active window; a bare text box shows it
    // only by its caret.
    QWidget* holder = markHolder(focused, window);
    if (QApplication::activeWindow() != &window || !focused->hasFocus() || (isTextBox(focused) && holder == focused))
        return problems;
    const QImage marked = holder->grab().toImage();
    focused->clearFocus();
    const QImage plain = holder->grab().toImage();
    focused->setFocus(Qt::OtherFocusReason);
    const int changed = visiblyDifferent(marked, plain);
    if (changed < std::min(holder->width() + holder->height(), 200))
        problems.push_back(where + " " + quoted(accessibleName(focused)) +
                           ", which shows no focus mark a person can see (" + std::to_string(changed) +
                           " pixels change)");
    return problems;
}

std::vector<std::string> keyboardProblems(QWidget& window) {
    // Where a rebuild or a wait left the keyboard, before the walk moves it.
    std::vector<std::string> problems = restingFocusProblems(window);
    const std::vector<QWidget*> expected = tabStops(window);
    if (expected.empty())
        return problems;

    // Widgets draw their focus only in the active window; where it can't be made active (a window manager that
    // won't), the walk goes on without looking at focus marks. Qt counts a sheet's window active while its parent
    // is, so only the application's own answer tells that the sheet took the focus.
    window.activateWindow();
    const bool active = QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }, 2000);

    // From the window itself, as a person starts who has just brought it forward.
    if (QWidget* focused = window.focusWidget())
        focused->clearFocus();
    QWidget* first = press(window, Qt::Key_Tab, Qt::NoModifier);
    if (first == nullptr || first == &window) {
        problems.push_back("Tab from the window reaches nothing");
        return problems;
    }

    std::vector<QWidget*> walk{first};
    std::set<QWidget*> reached{first};
    std::map<QWidget*, QImage> focusedLook;
    bool stuck = false;
    for (std::size_t step = 0; step < 2 * expected.size() + 4; ++step) {
        QWidget* at = walk.back();
        // A bare text box shows the focus only by its caret, which blinks; a framed one by its frame's ring.
        if (active && !hidden(*at, window) && (!isTextBox(at) || markHolder(at, window) != at))
            focusedLook[at] = markHolder(at, window)->grab().toImage();
        if (QAbstractButton* button = plainButton(at); button != nullptr && at->hasFocus() && !returnPressesIt(*button))
            problems.push_back(pathOf(at, window) + " " + quoted(accessibleName(at)) +
                               ": Return doesn't press it while it has the keyboard");
        QWidget* next = nullptr;
        if (isTextBox(at)) {
            next = press(window, Qt::Key_Tab, Qt::ControlModifier);
            if (next == at) {
                problems.push_back(pathOf(at, window) + ": Ctrl+Tab doesn't leave the text box");
                stuck = true;
                break;
            }
            at->setFocus(Qt::TabFocusReason);
            if (walk.size() > 1 && press(window, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier) == at)
                problems.push_back(pathOf(at, window) + ": Shift+Ctrl+Tab doesn't leave the text box");
            at->setFocus(Qt::TabFocusReason);
            next = press(window, Qt::Key_Tab, Qt::ControlModifier);
        } else {
            next = press(window, Qt::Key_Tab, Qt::NoModifier);
            if (next == at && expected.size() > 1) {
                problems.push_back(pathOf(at, window) + ": Tab doesn't leave it");
                stuck = true;
                break;
            }
        }
        if (auto look = focusedLook.find(at); look != focusedLook.end() && next != at) {
            // A mark a person sees: at least half its outline's length of pixels change.
            QWidget* holder = markHolder(at, window);
            const int changed = visiblyDifferent(look->second, holder->grab().toImage());
            if (changed < std::min(holder->width() + holder->height(), 200))
                problems.push_back(pathOf(at, window) + " " + quoted(accessibleName(at)) +
                                   " shows no focus mark a person can see (" + std::to_string(changed) +
                                   " pixels change)");
        }
        if (next == nullptr || next == first)
            break;
        if (reached.count(next) != 0) {
            problems.push_back("Tab goes round without coming back to the first stop, at " + pathOf(next, window));
            break;
        }
        walk.push_back(next);
        reached.insert(next);
    }

    if (qEnvironmentVariableIsSet("QM_KEYBOARD_WALK"))
    {
        for (QWidget* stop : walk)
            std::cerr << "Tab: " << pathOf(stop, window) << " " << quoted(accessibleName(stop)) << "\n";
        for (QWidget* each = window.nextInFocusChain(); each != &window; each = each->nextInFocusChain())
            if (each->focusPolicy() & Qt::TabFocus)
                std::cerr << "chain: " << pathOf(each, window) << " " << each->isVisible() << "\n";
    }
    // A group of choices is entered on the chosen one, as a radio group is: the arrows choose within it (Qt keeps
    // one Tab stop in a group, on the button that had the focus last).
    std::map<QWidget*, QWidget*> groupStops;
    for (QWidget* stop : walk) {
        const std::vector<QWidget*> choices = choicesWith(stop);
        if (choices.size() < 2)
            continue;
        const bool first = groupStops.try_emplace(choices.front(), stop).second;
        const auto chosen = std::find_if(choices.begin(), choices.end(), [](QWidget* each) {
            return static_cast<QAbstractButton*>(each)->isChecked();
        });
        if (first && chosen != choices.end() && *chosen != stop)
            problems.push_back("Tab enters the choices of " + pathOf(stop, window) + " " +
                               quoted(accessibleName(stop)) + ", not the chosen " + pathOf(*chosen, window) + " " +
                               quoted(accessibleName(*chosen)));
    }
    const Qt::LayoutDirection direction = window.layoutDirection();
    for (std::size_t i = 0; i < walk.size(); ++i) {
        QWidget* stop = walk[i];
        if (hidden(*stop, window))
            problems.push_back("Tab stops on " + pathOf(stop, window) + ", which is hidden");
        else if (accessibleName(stop).trimmed().isEmpty() && !isBareScrollArea(stop))
            problems.push_back("Tab stops on " + pathOf(stop, window) + ", which has no name");
        if (isBareScrollArea(stop))
            problems.push_back("Tab stops on the scroll area " + pathOf(stop, window));
        if (i == 0)
            continue;
        const QRect earlier = readingRect(*walk[i - 1], window);
        const QRect later = readingRect(*stop, window);
        if (!hidden(*walk[i - 1], window) && !hidden(*stop, window) && readsBefore(later, earlier, direction))
            problems.push_back("Tab goes from " + pathOf(walk[i - 1], window) + " " + quoted(accessibleName(walk[i - 1])) +
                               " back to " + pathOf(stop, window) + " " + quoted(accessibleName(stop)));
    }
    if (!stuck)
        for (QWidget* widget : expected) {
            const std::vector<QWidget*> choices = choicesWith(widget);
            if (std::none_of(choices.begin(), choices.end(), [&](QWidget* each) { return reached.count(each) != 0; }))
                problems.push_back("Tab never reaches " + pathOf(widget, window) + " " +
                                   quoted(accessibleName(widget)));
        }
    return problems;
}

namespace {

/// Whether a text an assistive tool reads carries markup meant for a rich-text renderer: a tag of the kinds Qt and
/// tool tips use, or an escaped character. A name that merely shows angle brackets (an app called "<b>x</b>") is
/// plain text and passes.
bool carriesHtml(const QString& text) {
    static const char* const marks[] = {"<p>", "</p>", "<p ", "<br", "<html", "<qt>", "<body", "<span", "<div",
                                        "<nobr", "&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&#"};
    for (const char* mark : marks)
        if (text.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

bool fitsAControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::Graphic:
    case QAccessible::Separator:
    case QAccessible::Window:
    case QAccessible::Border:
        return false;
    default:
        return true;
    }
}

bool acts(QAccessibleInterface& iface) {
    QAccessibleActionInterface* actions = iface.actionInterface();
    if (actions == nullptr)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction()) ||
           names.contains(QAccessibleActionInterface::showMenuAction());
}

std::string describe(QAccessibleInterface& iface, const QWidget& window) {
    if (auto* widget = qobject_cast<QWidget*>(iface.object()))
        return pathOf(widget, window);
    QAccessibleInterface* parent = iface.parent();
    const std::string where =
        parent != nullptr && qobject_cast<QWidget*>(parent->object()) != nullptr
            ? pathOf(qobject_cast<QWidget*>(parent->object()), window)
            : std::string("?");
    return where + "/item " + quoted(iface.text(QAccessible::Name));
}

/// What a screen reader says for `iface`: its name, or for a container the first name inside it.
QString heardAs(QAccessibleInterface& iface, int depth = 0) {
    const QString name = iface.text(QAccessible::Name);
    if (!name.trimmed().isEmpty() || depth > 8)
        return name;
    for (int i = 0; i < iface.childCount(); ++i)
        if (QAccessibleInterface* child = iface.child(i); child != nullptr && !child->state().invisible)
            if (const QString inner = heardAs(*child, depth + 1); !inner.trimmed().isEmpty())
                return inner;
    return {};
}

/// A scroll bar, or the box Qt holds one in beside a scroll area's viewport: it lies on whichever edge the desktop
/// puts it, wherever it is read.
bool isScrollBarPart(const QWidget& widget) {
    return qobject_cast<const QScrollBar*>(&widget) != nullptr ||
           widget.objectName() == QLatin1String("qt_scrollarea_hcontainer") ||
           widget.objectName() == QLatin1String("qt_scrollarea_vcontainer");
}

/// A child a screen reader reads, where it is in the window.
struct ReadChild {
    QAccessibleInterface* iface;
    QRect rect;
};

/// Screen readers read a parent's children in the order the tree gives them (for widgets, their stacking order,
/// not the Tab chain): each must come after every sibling it lies below or trails on one line.
void checkReadingOrder(const std::vector<ReadChild>& children, Qt::LayoutDirection direction, const QWidget& window,
                       std::vector<std::string>& problems) {
    for (std::size_t later = 1; later < children.size(); ++later)
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (!readsBefore(children[later].rect, children[earlier].rect, direction))
                continue;
            QAccessibleInterface& late = *children[later].iface;
            QAccessibleInterface& early = *children[earlier].iface;
            problems.push_back("a screen reader hears " + describe(late, window) + " " + quoted(heardAs(late)) +
                               " after " + describe(early, window) + " " + quoted(heardAs(early)) +
                               ", which it comes before on screen");
            break;
        }
}

/// Whether a person may change the value of something in this role (a slider), as Increase and Decrease would.
bool adjustable(QAccessible::Role role) {
    return role == QAccessible::Slider || role == QAccessible::SpinBox || role == QAccessible::ScrollBar ||
           role == QAccessible::Dial;
}

/// Everything under `iface` told as focused, shown or not (a screen reader asks a hidden list's items too), in the
/// window `window`.
void collectFocused(QAccessibleInterface* iface, const QWidget& window, std::vector<QAccessibleInterface*>& focused,
                    int depth) {
    if (iface == nullptr || !iface->isValid() || depth > 60)
        return;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget != nullptr && widget != &window && widget->window() != &window)
        return;
    if (iface->state().focused)
        focused.push_back(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collectFocused(iface->child(i), window, focused, depth + 1);
}

/// Told as focused only where the keyboard is: the widget with the keyboard, or the current item of the list or table
/// that has it while it shows, never a second place (an item of a list the keyboard left, a text box's viewport).
void checkOneFocus(QAccessibleInterface* root, const QWidget& window, std::vector<std::string>& problems) {
    std::vector<QAccessibleInterface*> focused;
    collectFocused(root, window, focused, 0);
    QWidget* keyboard = QApplication::focusWidget();
    const std::string where = keyboard != nullptr ? pathOf(keyboard, window) : std::string("nothing");
    for (QAccessibleInterface* each : focused) {
        auto* widget = qobject_cast<QWidget*>(each->object());
        QAccessibleInterface* parent = widget == nullptr ? each->parent() : nullptr;
        QWidget* owner = parent != nullptr ? qobject_cast<QWidget*>(parent->object()) : nullptr;
        const bool right =
            widget != nullptr ? widget == keyboard : owner != nullptr && owner == keyboard && owner->isVisible();
        if (!right)
            problems.push_back(describe(*each, window) + " " + quoted(each->text(QAccessible::Name)) +
                               " is told as focused, but the keyboard is on " + where);
    }
}

/// Checks `iface` and what it holds; answers whether a screen reader reads anything of it: a name, a text, a
/// control, or a child that it reads.
bool visit(QAccessibleInterface* iface, const QWidget& window, std::vector<std::string>& problems, int depth) {
    if (iface == nullptr || !iface->isValid() || depth > 60)
        return false;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return false;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget != nullptr && widget != &window && widget->window() != &window)
        return false; // another window (a sheet over this one) is checked on its own
    const QString name = iface->text(QAccessible::Name);
    const QString description = iface->text(QAccessible::Description);
    const std::string who = describe(*iface, window);
    if (carriesHtml(name))
        problems.push_back(who + " is named in HTML: " + quoted(name));
    if (carriesHtml(description))
        problems.push_back(who + " is described in HTML: " + quoted(description));
    if (widget != nullptr && !widget->accessibleName().isEmpty() && name != widget->accessibleName())
        problems.push_back(who + " is told as " + quoted(name) + ", not its name " + quoted(widget->accessibleName()));
    const QAccessible::Role role = iface->role();
    // A widget takes focus when Tab reaches it (a label a click selects doesn't); an item when it says so.
    const bool takesFocus = widget != nullptr ? (widget->focusPolicy() & Qt::TabFocus) != 0 : state.selectable;
    // Every item of a list or table offers to be toggled: only one that can be chosen is a control.
    const bool control =
        widget != &window && (widget != nullptr ? takesFocus || acts(*iface) : takesFocus) && !state.disabled;
    // A table's row is named by its first cell: a later one may be blank (a folder's size), as a table's are.
    QAccessibleTableCellInterface* cell = widget == nullptr ? iface->tableCellInterface() : nullptr;
    const bool laterCell = cell != nullptr && cell->columnIndex() > 0;
    if (control && name.trimmed().isEmpty() && !laterCell)
        problems.push_back(who + " takes focus or acts but has no name");
    if (control && !fitsAControl(role) && !isBareScrollArea(widget))
        problems.push_back(who + " " + quoted(name) + " takes focus or acts but is told as a role " +
                           std::to_string(int(role)) + ", not a control");
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && choicesWith(button).size() > 1) {
        // One choice out of a group: a radio button (or a tab of a tab bar) that says whether it is the chosen one.
        const bool tab = role == QAccessible::PageTab;
        if (role != QAccessible::RadioButton && !tab)
            problems.push_back(who + " " + quoted(name) + " is one choice of a group but is told as a role " +
                               std::to_string(int(role)) + ", not a radio button");
        else if ((tab ? state.selected : state.checked) != button->isChecked())
            problems.push_back(who + " " + quoted(name) + " is told as " +
                               (button->isChecked() ? "not chosen, but it is" : "chosen, but it isn't"));
    }
    // A button whose action a screen reader can't take is one a person using it can't press.
    const bool button = role == QAccessible::Button || role == QAccessible::RadioButton ||
                        role == QAccessible::CheckBox || role == QAccessible::PageTab;
    if (button && widget != &window && !state.disabled && !acts(*iface))
        problems.push_back(who + " " + quoted(name) + " is a button a screen reader can't press");
    // A list row with nothing to read is a blank item heard between the others (a spacer row).
    if (widget == nullptr && role == QAccessible::ListItem && name.trimmed().isEmpty())
        problems.push_back(who + " is a blank item of its list");
    if (auto* elided = qobject_cast<kit::ElidedLabel*>(widget)) {
        // A text shortened on screen is read whole, and shows whole in its tool tip.
        const QString whole = kit::oneLine(elided->fullText());
        if (name != whole)
            problems.push_back(who + " is read as " + quoted(name) + ", not its whole text " + quoted(whole));
        if (elided->text() != whole && description.trimmed().isEmpty())
            problems.push_back(who + " is cut short without a tool tip showing " + quoted(whole));
    }
    if (role == QAccessible::Graphic && name.trimmed().isEmpty())
        problems.push_back(who + " is an image without a name");
    // The desktop bridge offers Increase and Decrease for every value told through Qt's value interface.
    if (iface->valueInterface() != nullptr && !adjustable(role))
        problems.push_back(who + " " + quoted(name) +
                           " offers Increase and Decrease (its value is told through Qt's value interface), but its "
                           "value can't be changed");

    bool read = !name.trimmed().isEmpty() || role == QAccessible::StaticText || control;
    std::vector<ReadChild> readChildren;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!visit(child, window, problems, depth + 1))
            continue;
        read = true;
        // Widgets only: a list's or table's items come in its model's order.
        auto* childWidget = qobject_cast<QWidget*>(child->object());
        if (childWidget != nullptr && !isScrollBarPart(*childWidget) && !hidden(*childWidget, window))
            readChildren.push_back({child, QRect(childWidget->mapTo(&window, QPoint(0, 0)), childWidget->size())});
    }
    if (readChildren.size() > 1)
        checkReadingOrder(readChildren, widget != nullptr ? widget->layoutDirection() : window.layoutDirection(),
                          window, problems);
    return read;
}

} // namespace

std::vector<std::string> accessibilityProblems(QWidget& window) {
    std::vector<std::string> problems;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window);
    // A window a person sees with a title is a window to assistive tools too, and an alert is an alert.
    const QAccessible::Role role = iface != nullptr ? iface->role() : QAccessible::NoRole;
    if (qobject_cast<kit::AlertDialog*>(&window) != nullptr && role != QAccessible::AlertMessage)
        problems.push_back(pathOf(&window, window) + " is an alert told as a role " + std::to_string(int(role)));
    else if (window.isWindow() && !window.windowTitle().isEmpty() && role != QAccessible::Window &&
             role != QAccessible::Dialog && role != QAccessible::AlertMessage)
        problems.push_back(pathOf(&window, window) + " " + quoted(window.windowTitle()) +
                           " is a window told as a role " + std::to_string(int(role)));
    // A window's name says what it is in a few words, as its title: a sentence (a panel's message) is read inside it.
    const QString name = iface != nullptr ? iface->text(QAccessible::Name).trimmed() : QString();
    if (role != QAccessible::AlertMessage && (name.endsWith(QLatin1Char('.')) || name.contains(QLatin1String(". "))))
        problems.push_back(pathOf(&window, window) + " is named by a sentence, " + quoted(name) +
                           ", not by what it is");
    visit(iface, window, problems, 0);
    checkOneFocus(iface, window, problems);
    return problems;
}

} // namespace qm::testing
