// Writes Quillmark's icon, drawn by the view kit, as the PNG files a desktop looks up by the name the desktop entry
// gives: <folder>/hicolor/<n>x<n>/apps/dev.quillmark.Quillmark.png for each size it asks for.
#include "Quillmark/UI/Kit/QuillmarkIcon.hpp"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icons folder>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::filesystem::path root = argv[1];
    for (const int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const auto folder = root / "hicolor" / size / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const auto file = folder / "dev.quillmark.Quillmark.png";
        if (error || !qm::kit::quillmarkIconImage(side).save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "couldn't write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
