/*
 * Learns what text a widget paints by rendering it onto a paint device that keeps text runs and
 * drops everything else. QPainter passes on state changes before the text they affect, so a run is
 * stored with the transform, pen colour and opacity in force at that moment. Runs come back in
 * drawing order, or grouped by baseline and sorted by x into lines.
 */
#include "Quillmark/UI/Support/DrawnText.hpp"

#include "fakes/VisualOrder.hpp"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace qm::testing {

namespace {

/// A paint engine that keeps the text it is given, and draws nothing.
class TextRecorder final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating them, so transforms and opacity arrive
    // here as state.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice* /*device*/) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        // Only the flagged parts of a state are new; the others keep the value of an earlier
        // update.
        if (state.state() & QPaintEngine::DirtyTransform)
            transform_ = state.transform();
        if (state.state() & QPaintEngine::DirtyPen)
            pen_ = state.pen().color();
        if (state.state() & QPaintEngine::DirtyOpacity)
            opacity_ = state.opacity();
    }
    void drawPixmap(const QRectF& /*r*/, const QPixmap& /*pm*/, const QRectF& /*sr*/) override {}
    void drawPolygon(const QPointF* /*points*/, int /*pointCount*/, PolygonDrawMode /*mode*/) override {}
    void drawPath(const QPainterPath& /*path*/) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        QColor colour = pen_;
        // A pen alpha of 0.5 at opacity 0.5 is stored as 0.25.
        colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity_));
        runs.push_back(
            {item.text(), transform_.map(p), item.width(), item.ascent(), item.descent(), colour, item.font()});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<DrawnRun> runs;

private:
    QTransform transform_;
    QColor pen_;
    qreal opacity_ = 1;
};

class RecordingDevice final : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }

    mutable TextRecorder engine;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale, so the ratio comes out as 1.
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize size_;
};

} // namespace

QString withoutDirectionControls(const QString& text) {
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Testing single UTF-16 units is enough: these controls each fit in one, and half of a
        // surrogate pair can't fall in these ranges.
        if (!((u >= 0x2066 && u <= 0x2069) || (u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F))
            out.append(c);
    }
    return out;
}

namespace {

std::vector<DrawnRun> recordedRuns(QWidget& widget, QWidget::RenderFlags flags) {
    RecordingDevice device(widget.size());
    // The empty region stands for the whole widget, and the zero offset keeps positions in its own
    // coordinates.
    widget.render(&device, QPoint(), QRegion(), flags);
    return std::move(device.engine.runs);
}

} // namespace

std::vector<DrawnRun> drawnRuns(QWidget& widget) {
    return recordedRuns(widget, QWidget::DrawChildren);
}

std::vector<DrawnRun> ownDrawnRuns(QWidget& widget) {
    return recordedRuns(widget, {});
}

std::vector<DrawnLine> drawnLines(QWidget& widget) {
    // Keys are whole pixels, so baselines at 20.0 and 20.4 share a line while 20.6 starts another;
    // the map's order gives top to bottom.
    std::map<long, std::vector<DrawnRun>> byBaseline;
    // A run of nothing but controls is dropped, or it could become the leftmost run with an empty
    // text.
    for (DrawnRun& run : drawnRuns(widget))
        if (!withoutDirectionControls(run.text).isEmpty())
            byBaseline[std::lround(run.at.y())].push_back(std::move(run));
    std::vector<DrawnLine> lines;
    for (auto& [baseline, runs] : byBaseline) {
        std::stable_sort(runs.begin(), runs.end(),
                         [](const DrawnRun& a, const DrawnRun& b) { return a.at.x() < b.at.x(); });
        DrawnLine line;
        line.left = runs.front().at.x();
        line.leftmostRun = withoutDirectionControls(runs.front().text);
        for (const DrawnRun& run : runs) {
            line.text += visualOrder(run.text.toStdString());
            line.right = std::max(line.right, run.at.x() + run.width);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace qm::testing
