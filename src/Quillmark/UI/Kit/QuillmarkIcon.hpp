#pragma once

#include <QIcon>
#include <QImage>

namespace qm::kit {

/// Quillmark's own icon, drawn in code: a white quill on a deep blue-to-violet rounded square. The application
/// sets it as its window icon at start-up; the welcome screen and the tour show it as the running program's icon.
QIcon quillmarkIcon();
/// The icon as an image `pixels` wide and high.
QImage quillmarkIconImage(int pixels);

} // namespace qm::kit
