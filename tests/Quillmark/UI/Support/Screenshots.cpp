#include "Quillmark/UI/Support/Screenshots.hpp"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace qm::testing {

std::filesystem::path saveScreenshot(QWidget& widget, const std::string& name)
{
    const std::filesystem::path folder{QM_SCREENSHOT_DIR};
    std::filesystem::create_directories(folder);
    const auto file = folder / (name + ".png");
    widget.ensurePolished();
    if (widget.layout() != nullptr && !widget.isVisible()) {
        widget.adjustSize();
    }
    const bool saved = widget.grab().save(QString::fromStdString(file.string()), "PNG");
    EXPECT_TRUE(saved) << "could not save " << file;
    return file;
}

} // namespace qm::testing
