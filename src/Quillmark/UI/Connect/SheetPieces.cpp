/*
 * Makes the buttons, spacer and separator of the connect sheets. The button functions all go
 * through makeButton for what they share and then add what sets them apart. No parent is passed to
 * the widgets, so the caller must put them into a layout or give them one.
 */
#include "Quillmark/UI/Connect/SheetPieces.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace qm::connect {

namespace {

/// A bezelled button comes padded from the kit; a link-style one keeps Qt's own size, its title its only width.
QPushButton* makeButton(const QString& title, const char* objectName, int height, bool bezel = true) {
    auto* button = bezel ? kit::pushButton(title, kit::ControlSize::large) : new QPushButton(kit::actionTitle(title));
    kit::markKeyboardFocus(*button);
    button->setObjectName(QString::fromLatin1(objectName));
    // Qt makes buttons in a dialog auto-default, and a focused one would then take Return from the
    // button marked as default.
    button->setAutoDefault(false);
    button->setMinimumHeight(height);
    return button;
}

} // namespace

QPushButton* defaultButton(const QString& title, const char* objectName) {
    auto* button = makeButton(title, objectName, 32);
    // A dialog has one default button at a time, so a sheet should hold only one of these.
    button->setDefault(true);
    kit::setProminent(*button, true);
    return button;
}

QPushButton* cancelButton(const QString& title, const char* objectName) {
    return makeButton(title, objectName, 32);
}

QPushButton* plainButton(const QString& title, const char* objectName) {
    return makeButton(title, objectName, 26);
}

QPushButton* linkButton(const QString& title, kit::Tone tone, double size, const char* objectName) {
    // A height of 0 sets no minimum of its own, so the link can be as low as its text allows.
    auto* button = makeButton(title, objectName, 0, false);
    button->setFlat(true);
    button->setFont(kit::systemFont(size, kit::Weight::medium));
    button->setCursor(Qt::PointingHandCursor);
    kit::setTextTone(*button, tone);
    return button;
}

QWidget* flexibleSpace() {
    auto* space = new QWidget;
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    space->setMinimumSize(0, 0);
    return space;
}

QWidget* separatorLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace qm::connect
