#pragma once

#include "Platform/Concurrency/MainQueue.hpp"
#include "Platform/Observation/ObservationLoop.hpp"
#include "Quillmark/ReleaseScreens/UpdatePreviewModel.hpp"

#include <QWidget>

#include <memory>

class QLabel;
class QStackedLayout;

namespace qm {

class ReleaseNotesTextView;

/// A picture of the window in which the update framework offers the update to the app's users: the icon, its two
/// lines, the notes as they will be rendered and its three buttons, none of which can be pressed. It redraws
/// whenever a field of its model that it shows changes.
class UpdateWindowPreview final : public QWidget {
public:
    /// `model` must outlive the preview.
    UpdateWindowPreview(UpdatePreviewModel& model, MainQueue& mainQueue, QWidget* parent = nullptr);
    ~UpdateWindowPreview() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    UpdatePreviewModel& model_;
    class IconTile* icon_;
    QLabel* headline_;
    QLabel* sentence_;
    QStackedLayout* notesStack_;
    ReleaseNotesTextView* notesView_;
    QLabel* noNotes_;
    std::unique_ptr<ObservationLoop> observation_;
};

} // namespace qm
