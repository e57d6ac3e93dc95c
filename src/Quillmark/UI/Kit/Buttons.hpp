#pragma once

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QString>

class QAbstractButton;
class QPainter;
class QColor;
class QRectF;
class QPushButton;
class QWidget;

namespace qm::kit {

/// Draws a push button in the filled accent style of a card's or sheet's main action (white text on the accent
/// colour), following changes of the application palette; `false` gives it the plain look back.
void setProminent(QPushButton& button, bool prominent);
/// Whether the button has the prominent look.
bool isProminent(const QPushButton& button);
/// The small control size: 11-point text and a compact height, for buttons inside cards.
void setSmallControl(QAbstractButton& button);

/// The sizes buttons come in; each sets the title's size and the button's height.
enum class ControlSize { small, regular, large, extraLarge };

/// A push button with a rounded bezel, its title shown as written ("&" doubled). The confirming button of a
/// screen, sheet or card is prominent (`setProminent`). It never takes the plain Return key for itself unless its
/// screen says so.
QPushButton* pushButton(const QString& title, ControlSize size, bool prominent = false);
/// Marks a button as destructive: its title in red.
void markDestructive(QPushButton& button);
/// A borderless button whose title is drawn in `tone` at `size` points: the link-style buttons ("Show Details",
/// "See All", "Skip Tour").
QPushButton* linkButton(const QString& title, Tone tone, double size, Weight weight = Weight::medium);
/// Has `button` draw a focus mark a person sees while it has the keyboard, flat, plain, on an accent fill or drawn
/// by itself (the kit's push and link buttons have it already).
void markKeyboardFocus(QAbstractButton& button);
/// The keyboard focus mark of a control that draws itself: a ring two points wide just inside `bounds`, in the
/// accent colour where it lies on the window (leave the control room around its own drawing for it), in the fill's
/// text colour where it lies on an accent fill.
void paintFocusRing(QPainter& painter, const QRectF& bounds, double radius, const QColor& colour);
/// An empty widget that takes all the room a row has left, pushing the buttons around it apart.
QWidget* flexibleSpace();

} // namespace qm::kit
