/*
 * Builds the buttons, fields, pop-ups and labels of the settings sheet with one look, and
 * refreshes pop-ups and text fields from the drafts. The factories return widgets without a
 * parent, so the caller has to put each one into a layout or under a parent that will own it. A
 * pop-up keeps its label as the item's text and its stored value as the item's data;
 * setPickerOptions and pickerValue both rely on that split. The two setters compare before they
 * write, so they can be called again on every refresh.
 */
#include "Quillmark/UI/AppSettings/AppSettingsPieces.hpp"

#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PaletteFollower.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

namespace qm::appsettings {

namespace {

/// A bezelled button comes padded from the kit; a flat one keeps Qt's own size, its title or symbol its only width.
QPushButton* makeButton(const QString& title, const char* objectName, bool bezel = true) {
    auto* button = bezel ? kit::pushButton(title, kit::ControlSize::regular) : new QPushButton(kit::actionTitle(title));
    kit::markKeyboardFocus(*button);
    button->setObjectName(QString::fromLatin1(objectName));
    // In a dialog Qt turns auto-default buttons into the default one as they gain focus, and
    // Return would then press them. Switching it off leaves Return to the button from
    // prominentButton.
    button->setAutoDefault(false);
    button->setFont(kit::systemFont(13));
    return button;
}

} // namespace

QPushButton* plainButton(const QString& title, const char* objectName) {
    auto* button = makeButton(title, objectName);
    button->setMinimumHeight(26);
    return button;
}

QPushButton* prominentButton(const QString& title, const char* objectName) {
    auto* button = makeButton(title, objectName);
    button->setMinimumHeight(28);
    // The hint is read after makeButton has set the font, since the text's width depends on it. A
    // hint of 60 gives a minimum of 76, one of 110 stays 110.
    button->setMinimumWidth(std::max(76, button->sizeHint().width()));
    // A dialog has one default button at a time, so a sheet should hold a single prominent button.
    button->setDefault(true);
    kit::setProminent(*button, true);
    return button;
}

QPushButton* linkButton(const QString& title, const char* objectName, kit::Tone tone, double size) {
    auto* button = makeButton(title, objectName, false);
    button->setFlat(true);
    // Replaces the 13 point font that makeButton set.
    button->setFont(kit::systemFont(size));
    button->setCursor(Qt::PointingHandCursor);
    // Keeps a layout from stretching the button, which would make empty space beside the title
    // clickable.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    kit::setTextTone(*button, tone);
    return button;
}

QPushButton* symbolButton(std::string_view symbol, const QString& help, const char* objectName) {
    auto* button = makeButton(QString(), objectName, false);
    button->setFlat(true);
    button->setIcon(kit::symbolIcon(symbol, kit::Tone::secondaryLabel));
    button->setIconSize(QSize(15, 15));
    button->setFixedSize(24, 22);
    button->setToolTip(kit::plainToolTip(help));
    // The button has no title, so a screen reader depends on this name.
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLineEdit* textField(const QString& accessibleName, const char* objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(objectName));
    field->setAccessibleName(accessibleName);
    field->setFont(kit::systemFont(13));
    field->setMinimumWidth(220);
    return field;
}

QComboBox* popUp(const QString& accessibleName, const char* objectName) {
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(objectName));
    box->setAccessibleName(accessibleName);
    box->setFont(kit::systemFont(13));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // As wide as its longest choice where there is room; a choice named after a long app name gives way to the
    // sheet's width instead of pushing the form past its edge.
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    box->setMinimumWidth(80);
    return box;
}

void setPickerOptions(QComboBox& picker, const std::vector<PickerOption>& options, const std::string& current) {
    // Clearing, adding and selecting would each emit index changes, and a connected handler would
    // take a refresh for a choice by the user. The blocker holds until the function returns.
    const QSignalBlocker blocker(&picker);
    // A combo box has a QStandardItemModel unless it was given another model. With another one the
    // cast gives null, and `selectable` is neither compared nor applied.
    auto* model = qobject_cast<QStandardItemModel*>(picker.model());
    // The counts are compared first, so the loop never indexes past the end of `options`.
    bool same = picker.count() == static_cast<int>(options.size());
    for (int i = 0; same && i < picker.count(); ++i) {
        const auto& option = options[static_cast<std::size_t>(i)];
        same = picker.itemText(i) == kit::qs(option.label) && pickerValue(picker, i) == option.value &&
               (model == nullptr || model->item(i)->isEnabled() == option.selectable);
    }
    // The items are rebuilt only when a label, a value or an enabled state differs; otherwise just
    // the selection below is set.
    if (!same) {
        picker.clear();
        for (const auto& option : options) {
            picker.addItem(kit::qs(option.label), kit::qs(option.value));
            if (model != nullptr && !option.selectable)
                model->item(picker.count() - 1)->setEnabled(false);
        }
    }
    // The first item with the current value wins. For the values "Debug" and "Release", a current
    // "Release" selects 1, while "Beta" leaves -1 and the pop-up shows no selection. An item the
    // user cannot pick is still selected here if it holds the current value.
    int chosen = -1;
    for (int i = 0; i < picker.count(); ++i)
        if (pickerValue(picker, i) == current) {
            chosen = i;
            break;
        }
    picker.setCurrentIndex(chosen);
}

std::string pickerValue(const QComboBox& picker, int index) {
    // An index out of range, such as the -1 of a pop-up without a selection, yields an empty
    // string.
    return picker.itemData(index).toString().toStdString();
}

void setFieldText(QLineEdit& field, const std::string& text) {
    const QString value = kit::qs(text);
    // Setting even the same text would move the cursor to the end and clear the undo history while
    // the user types. Unlike setPickerOptions, this does not block signals, so a real change emits
    // textChanged.
    if (field.text() != value)
        field.setText(value);
}

QCheckBox* switchBox(const QString& title, const char* objectName) {
    auto* box = new QCheckBox(kit::actionTitle(title));
    box->setObjectName(QString::fromLatin1(objectName));
    box->setFont(kit::systemFont(13));
    return box;
}

QLabel* formLabel(const QString& text) {
    auto* label = new QLabel(text);
    // A label otherwise guesses the format, and text that looks like HTML would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(kit::systemFont(13));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* selectableValue(const char* objectName) {
    auto* label = kit::secondaryLabel(QString(), 13);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QWidget* dividerLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    // A plain frame line is drawn in the palette's WindowText colour, so the separator tone has to
    // go there.
    palette.setColor(QPalette::WindowText, kit::color(kit::Tone::separator, palette));
    line->setPalette(palette);
    return line;
}

QWidget* lockedBadge() {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* symbol = new QLabel;
    // The pixmap is drawn for the label's pixel ratio, so that the small symbol stays sharp on a
    // high-density display.
    symbol->setPixmap(kit::symbolPixmap("lock.fill", kit::color(kit::Tone::secondaryLabel, symbol->palette()), 10,
                                        symbol->devicePixelRatioF()));
    row->addWidget(symbol);
    auto* text = kit::captionLabel(QStringLiteral("Locked"));
    text->setWordWrap(false);
    row->addWidget(text);
    auto* capsule = new kit::CardView(content, QMargins(7, 2, 7, 2));
    capsule->setObjectName(QStringLiteral("lockedBadge"));
    capsule->setCapsule(true);
    capsule->setStroke(std::nullopt);
    capsule->setFill(kit::Shade{kit::Tone::label, 0.07});
    // The badge keeps its own size instead of growing with the row it sits in.
    capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return capsule;
}

std::vector<PickerOption> plainOptions(const std::vector<std::string>& names) {
    std::vector<PickerOption> options;
    // Each name serves as both label and value, in the given order and with duplicates kept.
    for (const auto& name : names)
        options.push_back({name, name, true});
    return options;
}

QWidget* naturalSize(QWidget* control) {
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(control);
    // The stretch takes the spare width, so the control is not widened to fill the form. The
    // control becomes a child of the holder, so the holder is what belongs in the caller's layout.
    line->addStretch(1);
    return holder;
}

} // namespace qm::appsettings
