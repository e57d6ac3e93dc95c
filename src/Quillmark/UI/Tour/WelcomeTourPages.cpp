/*
 * Builds the widget tree of a tour page from its fixed content. makeTourPage fetches the content
 * and picks one of three builders; each stacks its parts in a Column and hands the finished column
 * to wrapInPage, which puts it in a scrolling view named after the page. Most widgets start
 * without a parent and get one when a layout takes them in, so the raw pointers here rely on that
 * hand-over for their ownership. The accent colour of checks and badges is read from the
 * application's palette while building, so it is the colour of that moment.
 */
#include "Quillmark/UI/Tour/WelcomeTourPages.hpp"

#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Tour/TourDiffArtwork.hpp"
#include "Quillmark/UI/Tour/TourQuillArtwork.hpp"
#include "Quillmark/UI/Tour/TourReleaseArtwork.hpp"
#include "Quillmark/UI/Tour/TourUploadArtwork.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr double pageMaxWidth = 640;
constexpr double pageTopInset = 52;

QString text(const std::string& value) {
    return kit::qs(value);
}

// Returns the label it was given, so it can wrap a label factory inside an add call.
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

/// A vertical stack whose gaps are set one by one (the column's spacing, with a few larger gaps).
class Column {
public:
    // The widget starts without a parent. widget_ must stay declared before layout_, whose
    // initializer uses it.
    Column() : widget_(new QWidget), layout_(new QVBoxLayout(widget_)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        // With no spacing of the layout's own, the gap passed to add is the whole distance between
        // two rows.
        layout_->setSpacing(0);
    }
    /// Adds a widget `gap` points below the previous one; `alignment` none stretches it to the column's width.
    void add(QWidget* widget, int gap, Qt::Alignment alignment = {}) {
        // The first widget gets no gap, whatever value is passed, so the column starts flush with
        // its top.
        if (layout_->count() > 0)
            layout_->addSpacing(gap);
        layout_->addWidget(widget, 0, alignment);
    }
    /// Adds a text row `inset` points narrower than the column, centred.
    void addNarrower(QWidget* widget, int gap, int inset) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        // The right margin takes the rounding remainder: an inset of 40 gives 20 and 20, one of 41
        // gives 20 and 21.
        row->setContentsMargins(inset / 2, 0, inset - inset / 2, 0);
        row->addWidget(widget);
        add(holder, gap);
    }
    // Column does not delete the widget when it goes out of scope, so whoever takes it must see
    // that it gets an owner.
    QWidget* take() { return widget_; }

private:
    QWidget* widget_;
    QVBoxLayout* layout_;
};

std::unique_ptr<TourScene> sceneFor(TourArtworkSpec::Scene scene) {
    switch (scene) {
    case TourArtworkSpec::Scene::quill:
        return std::make_unique<TourQuillArtwork>();
    case TourArtworkSpec::Scene::release:
        return std::make_unique<TourReleaseArtwork>();
    case TourArtworkSpec::Scene::upload:
        return std::make_unique<TourUploadArtwork>();
    case TourArtworkSpec::Scene::diff:
        return std::make_unique<TourDiffArtwork>();
    }
    // Only a value outside the enumerators gets here; the quill stands in so that the artwork is
    // not handed a null scene.
    return std::make_unique<TourQuillArtwork>();
}

/// The column in its scrolling page: centred when it fits, never closer than 52 points to the top.
std::unique_ptr<QWidget> wrapInPage(QWidget* column, WelcomeTourPage page) {
    auto view = std::make_unique<kit::PageView>(column, true, pageMaxWidth, pageTopInset);
    // Indexed by the page's raw value, so the order must follow WelcomeTourPage, and a new page
    // needs a name here too.
    static constexpr const char* names[] = {"tourPageWelcome", "tourPageRelease", "tourPageUpload", "tourPageYours"};
    view->setObjectName(QString::fromLatin1(names[int(page)]));
    return view;
}

/// The release and upload pages: the illustration over a title and body.
std::unique_ptr<QWidget> artworkPage(WelcomeTourPage page, const TourPageContent& content, const TourMotion& motion) {
    Column column;
    // release() gives up the unique_ptr because the column's widget becomes the parent and owner.
    // With an alignment set, the picture is placed at its preferred size instead of being
    // stretched across the column.
    column.add(makeTourArtwork(content.artwork, motion).release(), 0, Qt::AlignHCenter | Qt::AlignTop);
    column.add(centred(kit::largeTitleLabel(text(content.title))), 30);
    column.addNarrower(centred(kit::secondaryLabel(text(content.body), 14)), 10, 40);
    return wrapInPage(column.take(), page);
}

std::unique_ptr<QWidget> welcomePage(const TourPageContent& content, const TourMotion& motion) {
    Column column;
    column.add(makeTourArtwork(content.artwork, motion).release(), 0, Qt::AlignHCenter | Qt::AlignTop);
    column.add(centred(kit::makeLabel(text(content.title), 30, kit::Weight::bold)), 26);
    column.addNarrower(centred(kit::secondaryLabel(text(content.body), 15)), 12, 40);
    auto* chips = new QWidget;
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const auto& chip : content.chips)
        row->addWidget(makeTourChip(chip), 0, Qt::AlignVCenter);
    // Held at its size hint, the row is just as wide as its chips and can be centred as one block.
    chips->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column.add(chips, 24, Qt::AlignHCenter);
    return wrapInPage(column.take(), WelcomeTourPage::welcome);
}

std::unique_ptr<QWidget> yoursPage(const TourPageContent& content, const TourMotion& motion) {
    Column column;
    column.add(centred(kit::largeTitleLabel(text(content.title))), 0);
    column.addNarrower(centred(kit::secondaryLabel(text(content.body), 14)), 10, 60);

    auto* features = new QWidget;
    auto* list = new QVBoxLayout(features);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(18);
    for (const auto& feature : content.features)
        list->addWidget(makeTourFeatureRow(feature));
    auto* illustration = new QWidget;
    auto* row = new QHBoxLayout(illustration);
    row->setContentsMargins(0, 0, 0, 0);
    // The spacing comes off before the stretch factors share out the width: a row of 640 leaves
    // 608, about 340 for the features and 268 for the picture, as long as no minimum size gets in
    // the way.
    row->setSpacing(32);
    // The picture takes 44 % of the row, the features the rest.
    row->addWidget(features, 56, Qt::AlignVCenter);
    row->addWidget(makeTourArtwork(content.artwork, motion).release(), 44, Qt::AlignVCenter);
    // No alignment here, so the row gets the column's full width to divide.
    column.add(illustration, 30);
    return wrapInPage(column.take(), WelcomeTourPage::yours);
}

} // namespace

std::unique_ptr<WelcomeTourArtwork> makeTourArtwork(const TourArtworkSpec& spec, const TourMotion& motion) {
    auto artwork = std::make_unique<WelcomeTourArtwork>(text(spec.label), QSizeF(spec.width, spec.height),
                                                        sceneFor(spec.scene), motion);
    artwork->setObjectName(QStringLiteral("tourArtwork"));
    return artwork;
}

QWidget* makeTourChip(const std::string& chipText) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* check = new QLabel;
    // Rendered for the application's device pixel ratio, so that the check stays sharp on a scaled
    // display.
    check->setPixmap(kit::symbolPixmap("checkmark", kit::color(kit::Tone::accent, QApplication::palette()), 10,
                                       qApp->devicePixelRatio()));
    check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(check, 0, Qt::AlignVCenter);
    auto* label = kit::secondaryLabel(text(chipText), 12);
    // A wrapping label could settle for a narrower width and break the chip's text over two lines.
    label->setWordWrap(false);
    row->addWidget(label, 0, Qt::AlignVCenter);
    auto* chip = new kit::CardView(content, QMargins(11, 6, 12, 6));
    chip->setObjectName(QStringLiteral("tourChip"));
    chip->setCapsule(true);
    chip->setFill(kit::Shade{kit::Tone::quaternaryFill, 1});
    chip->setStroke(std::nullopt);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return chip;
}

QWidget* makeTourFeatureRow(const TourFeature& feature) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("tourFeatureRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(kit::symbolBadge(feature.symbol, kit::color(kit::Tone::accent, QApplication::palette()), 30), 0,
                      Qt::AlignTop);
    auto* texts = new QWidget;
    auto* stack = new QVBoxLayout(texts);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    stack->addWidget(kit::headingLabel(text(feature.heading)));
    stack->addWidget(kit::secondaryLabel(text(feature.text), 13));
    // Stretch 1 gives the texts the width the badge leaves over; top alignment on both keeps the
    // badge level with the heading when the text wraps.
    layout->addWidget(texts, 1, Qt::AlignTop);
    return row;
}

std::unique_ptr<QWidget> makeTourPage(WelcomeTourPage page, const TourMotion& motion) {
    const TourPageContent content = tourPageContent(page);
    switch (page) {
    case WelcomeTourPage::welcome:
        return welcomePage(content, motion);
    case WelcomeTourPage::release:
    case WelcomeTourPage::upload:
        return artworkPage(page, content, motion);
    case WelcomeTourPage::yours:
        return yoursPage(content, motion);
    }
    // Fallback for a value outside the enumerators. welcomePage names its view from a constant, so
    // such a value does not reach the name table in wrapInPage.
    return welcomePage(content, motion);
}

} // namespace qm
