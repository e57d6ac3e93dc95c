#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace qm::testing {

std::filesystem::path saveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder{QM_SCREENSHOT_DIR};
    std::filesystem::create_directories(folder);
    const auto file = folder / (name + ".png");
    widget.ensurePolished();
    // Layouts settle in posted events: let them run so the picture shows what a person would see.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (widget.layout() != nullptr && !widget.isVisible()) {
        widget.adjustSize();
    }
    const bool saved = widget.grab().save(QString::fromStdString(file.string()), "PNG");
    EXPECT_TRUE(saved) << "could not save " << file;
    return file;
}

} // namespace qm::testing
