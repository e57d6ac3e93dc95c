/*
 * Stacks a caption over a settings group's content and draws the mark that shows a row's status.
 * The group's layout makes it the parent of both widgets. The mark changes its picture and
 * accessible name together, and only when its readiness changes.
 */
#include "Quillmark/UI/Settings/SettingsGroup.hpp"

#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "SettingsUI/SettingsPaneScaffold.hpp"

#include <QVBoxLayout>

namespace qm {

SettingsGroup::SettingsGroup(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), caption_(new SettingsSectionLabel(title)), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(caption_);
    layout->addWidget(content_);
}

namespace {
constexpr int markSize = 16;
} // namespace

// ready_ starts as the opposite of `ready` so that setReady() sees a change. Starting equal, it
// would return early and leave the mark without picture or name.
StatusMark::StatusMark(bool ready, QWidget* parent) : QLabel(parent), ready_(!ready) {
    setFixedSize(markSize, markSize);
    setObjectName(QStringLiteral("statusMark"));
    setReady(ready);
}

void StatusMark::setReady(bool ready) {
    if (ready == ready_)
        return;
    ready_ = ready;
    setAccessibleName(ready ? QStringLiteral("Ready") : QStringLiteral("Needs attention"));
    paintMark();
}

void StatusMark::paintMark() {
    setPixmap(
        ready_ ? kit::symbolPixmap("checkmark.circle.fill", kit::systemGreen(), markSize, devicePixelRatioF())
               : kit::symbolPixmap("exclamationmark.circle.fill", kit::systemOrange(), markSize, devicePixelRatioF()));
}

} // namespace qm
