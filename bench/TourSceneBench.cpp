// One frame of each welcome-tour illustration at the size the main window gives it (the design width, at one and
// at two device pixels per point), drawn on one thread the way a redraw draws it: the scene from scratch into a
// fresh frame, with the widget's colours and symbols. Prints the median and the 95th percentile per frame beside
// the 60-frames-a-second budget (16.7 ms) and their ratio. Run by hand: qm-tour-bench [frames per scene].
#include "BenchSupport.hpp"
#include "Quillmark/UI/Tour/TourDiffArtwork.hpp"
#include "Quillmark/UI/Tour/TourQuillArtwork.hpp"
#include "Quillmark/UI/Tour/TourReleaseArtwork.hpp"
#include "Quillmark/UI/Tour/TourStyleFactory.hpp"
#include "Quillmark/UI/Tour/TourUploadArtwork.hpp"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Measured {
    double median = 0;
    double p95 = 0;
};

Measured measure(const qm::TourScene& scene, QSizeF design, double ratio, const qm::TourStyle& style, int frames) {
    QImage image(QSize(int(design.width() * ratio), int(design.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    std::vector<double> times;
    times.reserve(std::size_t(frames));
    for (int i = -10; i < frames; ++i) {
        // Moments spread over the loop, so every phase of the scene is drawn.
        const double t = scene.loopDuration() * (i < 0 ? 0.5 : double(i) / frames);
        const auto start = std::chrono::steady_clock::now();
        image.fill(Qt::white);
        QPainter painter(&image);
        qm::drawTourFrame(painter, scene, style, design, design.width(), t);
        painter.end();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i >= 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return qm::bench::runMain("qm-tour-bench", argc, argv, [](const std::vector<std::string>& args) {
        const int frames = args.empty() ? 300 : std::max(10, std::stoi(args[0]));
        QWidget host;
        const qm::TourStyle style = qm::tourStyleFor(host);
        struct Entry {
            const char* name;
            std::unique_ptr<qm::TourScene> scene;
            QSizeF design;
        };
        std::vector<Entry> entries;
        entries.push_back({"project to Macs", std::make_unique<qm::TourQuillArtwork>(), QSizeF(600, 220)});
        entries.push_back({"release timeline", std::make_unique<qm::TourReleaseArtwork>(), QSizeF(600, 220)});
        entries.push_back({"upload", std::make_unique<qm::TourUploadArtwork>(), QSizeF(600, 220)});
        entries.push_back({"diff", std::make_unique<qm::TourDiffArtwork>(), QSizeF(300, 236)});
        constexpr double budget = 1000.0 / 60.0;
        std::printf("%-18s %-9s %10s %10s %10s %8s\n", "scene", "pixels", "median ms", "p95 ms", "budget ms", "ratio");
        for (const Entry& entry : entries) {
            for (const double ratio : {1.0, 2.0}) {
                const Measured m = measure(*entry.scene, entry.design, ratio, style, frames);
                const std::string pixels = std::to_string(int(entry.design.width() * ratio)) + "x" +
                                           std::to_string(int(entry.design.height() * ratio));
                std::printf("%-18s %-9s %10.3f %10.3f %10.2f %8.3f\n", entry.name, pixels.c_str(), m.median, m.p95,
                            budget, m.median / budget);
            }
        }
        return 0;
    });
}
