#pragma once

#include "Platform/Concurrency/Task.hpp"
#include "Quillmark/ReleaseScreens/Tone.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>

class QLabel;
class QLayout;
class QWidget;

// What the release screens share beyond the view kit.
namespace qm::screens {

/// The kit's tone for a screen tone.
kit::Tone kitTone(Tone tone);
/// Draws a label's text in a tone as text, kept readable through every palette change (`kit::setTextTone`).
void setTone(QLabel& label, Tone tone);
/// A symbol at `points` in a tone, never stretched or shrunk; hidden from accessibility unless named.
QLabel* symbolLabel(std::string_view symbol, Tone tone, double points,
                    const std::optional<QString>& accessibleName = {});
/// A track's name in an orange capsule: the track pill of the upload, history and home screens.
QWidget* trackPill(const QString& name, double size, int horizontalInset);
/// Deletes every item of a layout, nested layouts and their widgets included.
void clearLayout(QLayout& layout);

/// `work` with its result dropped, for callers that only need to know it ended.
template <class T> Task<void> ignoringResult(Task<T> work) {
    co_await std::move(work);
}

/// Runs `work`, then hands `done` the error it threw (none when it succeeded). A cancellation (the model went)
/// reaches nobody.
Task<void> thenReport(Task<void> work, std::function<void(std::exception_ptr)> done);

} // namespace qm::screens
