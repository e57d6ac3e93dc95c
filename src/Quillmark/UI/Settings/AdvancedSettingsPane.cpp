/*
 * Lays out one card of three rows and connects their buttons. The texts are fixed at construction
 * and nothing is observed, so the pane has no render step. One button reveals the data folder
 * through the workspace; the other three call the coordinator and take no result back, so the pane
 * shows nothing of how an export or import went.
 */
#include "Quillmark/UI/Settings/AdvancedSettingsPane.hpp"

#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Settings/SettingsButton.hpp"
#include "Quillmark/UI/Settings/SettingsGroup.hpp"
#include "Quillmark/UI/Settings/SettingsPanes.hpp"
#include "SettingsUI/SettingsCard.hpp"
#include "SettingsUI/SettingsLayout.hpp"
#include "SettingsUI/SettingsPaneScaffold.hpp"
#include "SettingsUI/SettingsRow.hpp"

#include <QHBoxLayout>
#include <QPushButton>

namespace qm {

// The scenario is read once, here; a later change to the preference does not reach scenario_ until
// a new pane is built.
AdvancedSettingsPane::AdvancedSettingsPane(ScreenContext context, QWidget* parent)
    : QWidget(parent), context_(context), scenario_(context.model.env.preferences().simulationScenario()) {
    setObjectName(QStringLiteral("advancedSettingsPane"));
    const auto frame = settingsPanes::frame(SettingsPane::advanced);

    auto* show = settingsButton(QStringLiteral("Show in Finder"), "showDataFolder");
    // The data root is looked up at the click, not when the pane is built. Passing this as the
    // context object ends the connection with the pane, so the captured pointer is not used after
    // that.
    connect(show, &QPushButton::clicked, this, [this] { context_.workspace.reveal(context_.model.env.dataRoot); });
    auto* dataRow = new SettingsRow(
        "internaldrive.fill", {kit::systemGray(), kit::systemBlue()}, QStringLiteral("Quillmark's data"),
        QStringLiteral("Apps, history, and releases, as plain files. Back it up with Time Machine."), show);
    dataRow->setObjectName(QStringLiteral("dataRow"));

    // Two buttons on this card read "Export…"; the second argument, "exportDiagnostics" here and
    // "exportHistory" below, is what tells them apart.
    auto* diagnostics = settingsButton(QStringLiteral("Export\u2026"), "exportDiagnostics");
    connect(diagnostics, &QPushButton::clicked, this, [this] { context_.coordinator.exportDiagnostics(); });
    auto* diagnosticsRow = new SettingsRow(
        "stethoscope", {kit::systemGreen(), kit::systemTeal()}, QStringLiteral("Diagnostics"),
        QStringLiteral("A .zip to send with a report. Secrets and your home folder are left out."), diagnostics);
    diagnosticsRow->setObjectName(QStringLiteral("diagnosticsRow"));

    auto* import = settingsButton(QStringLiteral("Import\u2026"), "importHistory");
    auto* exportHistory = settingsButton(QStringLiteral("Export\u2026"), "exportHistory");
    connect(import, &QPushButton::clicked, this, [this] { context_.coordinator.importHistory(); });
    connect(exportHistory, &QPushButton::clicked, this, [this] { context_.coordinator.exportHistory(); });
    // The row takes a single trailing widget, so this holder carries both buttons side by side.
    auto* transfer = new QWidget;
    auto* transferLayout = new QHBoxLayout(transfer);
    // Without this the layout's default margins would add space around the buttons, and they would
    // not line up with the single buttons in the rows above.
    transferLayout->setContentsMargins(0, 0, 0, 0);
    transferLayout->setSpacing(8);
    transferLayout->addWidget(import, 0, Qt::AlignVCenter);
    transferLayout->addWidget(exportHistory, 0, Qt::AlignVCenter);
    auto* moveRow = new SettingsRow(
        "arrow.left.arrow.right", {kit::systemBlue(), kit::systemCyan()}, QStringLiteral("Move to another Mac"),
        QStringLiteral("Every app's settings and release history in one file. Update keys move with their backups."),
        transfer);
    moveRow->setObjectName(QStringLiteral("moveRow"));

    auto* scaffold = new SettingsPaneScaffold(
        kit::qs(frame.title), kit::qs(frame.subtitle), true, SettingsLayout::contentWidth,
        {new SettingsGroup(QStringLiteral("Data"),
                           new SettingsCard({dataRow, new SettingsCardDivider(52), diagnosticsRow,
                                             new SettingsCardDivider(52), moveRow}))});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout hands the scaffold to the pane as a child, so Qt deletes it, and the widgets
    // parented under it, with the pane.
    layout->addWidget(scaffold);
}

} // namespace qm
