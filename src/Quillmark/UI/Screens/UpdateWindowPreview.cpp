/*
 * Draws a lifelike but inert copy of an update window from the fields of an UpdatePreviewModel.
 * The constructor builds the labels, the notes box and the disabled buttons once, and an
 * observation loop then calls render(), which copies the model's current values into those
 * widgets. The notes box is a stack of two pages, the rendered notes or a line saying there are
 * none. The card and the notes background are painted by the preview itself, behind its child
 * widgets.
 */
#include "Quillmark/UI/Screens/UpdateWindowPreview.hpp"

#include "Platform/Text/Sentence.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Screens/ReleaseNotesTextView.hpp"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qm {

/// The preview's icon: the app's icon file, or an accent-coloured tile with the name's first character.
class IconTile final : public QWidget {
public:
    IconTile() { setFixedSize(64, 64); }

    // Takes the place of QWidget's own show() for callers holding an IconTile, so it sets the
    // content and has no effect on visibility.
    void show(const std::string& name, const std::optional<std::string>& path) {
        // Every keystroke in the sheet reaches here; the file is read only when its path changes.
        if (!loaded_ || *loaded_ != path) {
            // Remembered before the read and whatever its result, so a file that can't be read is
            // not tried again on every call. The image stays as it is until the path changes.
            loaded_ = path;
            // A failed read gives a null image, the same as having no path, and paintEvent then
            // draws the lettered tile.
            image_ = path ? QImageReader(QString::fromStdString(*path)).read() : QImage();
        }
        // Not simply name[0], which is a single byte and would cut a multi-byte UTF-8 letter
        // apart.
        const std::vector<std::string> characters = text::characters(name);
        letter_ = characters.empty() ? QString() : QString::fromStdString(characters.front());
        update();
    }

    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!image_.isNull()) {
            // The image is scaled to fill the 64 by 64 square, whatever its own proportions.
            painter.drawImage(QRectF(rect()), image_);
            return;
        }
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 14, 14);
        const QColor accent = palette().color(QPalette::Highlight);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, accent.lighter(120));
        gradient.setColorAt(1, accent);
        painter.fillPath(tile, gradient);
        if (!letter_.isEmpty()) {
            painter.setPen(Qt::white);
            painter.setFont(kit::systemFont(30, kit::Weight::heavy));
            painter.drawText(rect(), Qt::AlignCenter, letter_);
        }
    }

private:
    // The outer optional is empty until the first show(); the inner one is empty when the app has
    // no icon path. Two levels are needed to tell "nothing loaded yet" from "loaded, without an
    // icon".
    std::optional<std::optional<std::string>> loaded_;
    QImage image_;
    QString letter_;
};

UpdateWindowPreview::UpdateWindowPreview(UpdatePreviewModel& model, MainQueue& mainQueue, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("updateWindowPreview"));
    setAccessibleName(QStringLiteral("Preview of the Sparkle update window"));

    icon_ = new IconTile;
    icon_->setObjectName(QStringLiteral("previewIcon"));
    headline_ = kit::makeLabel(QString(), 13, kit::Weight::bold);
    headline_->setObjectName(QStringLiteral("previewHeadline"));
    sentence_ = kit::makeLabel(QString(), 11, kit::Weight::regular);
    sentence_->setObjectName(QStringLiteral("previewSentence"));
    auto* notesTitle = kit::makeLabel(QStringLiteral("Release Notes:"), 11, kit::Weight::bold);

    notesView_ = new ReleaseNotesTextView;
    notesView_->setObjectName(QStringLiteral("previewNotes"));
    noNotes_ =
        kit::secondaryLabel(QStringLiteral("No notes: the update window won't have a Release Notes section."), 12);
    noNotes_->setObjectName(QStringLiteral("previewNoNotes"));
    noNotes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noNotes_->setContentsMargins(10, 10, 10, 10);
    auto* notesBox = new QWidget;
    notesBox->setObjectName(QStringLiteral("previewNotesBox"));
    // The height is fixed so that the preview keeps its size when the notes grow or give way to
    // the "No notes" line.
    notesBox->setFixedHeight(120);
    notesStack_ = new QStackedLayout(notesBox);
    notesStack_->addWidget(notesView_);
    notesStack_->addWidget(noNotes_);

    auto* buttons = new QHBoxLayout;
    auto* skip = kit::pushButton(QStringLiteral("Skip This Version"), kit::ControlSize::small);
    auto* remind = kit::pushButton(QStringLiteral("Remind Me Later"), kit::ControlSize::small);
    auto* install = kit::pushButton(QStringLiteral("Install Update"), kit::ControlSize::small, true);
    for (QPushButton* button : {skip, remind, install}) {
        button->setEnabled(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addWidget(skip);
    buttons->addWidget(kit::flexibleSpace());
    buttons->addWidget(remind);
    buttons->addWidget(install);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(headline_);
    column->addWidget(sentence_);
    column->addSpacing(4);
    column->addWidget(notesTitle);
    column->addWidget(notesBox);
    column->addSpacing(4);
    column->addLayout(buttons);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(column, 1);

    // Comes last because render() uses the widgets created above.
    observation_ = std::make_unique<ObservationLoop>(mainQueue, [this] { render(); });
}

// observation_ is declared last and so is destroyed first, before the other members. The child
// widgets go later still, with the QWidget base.
UpdateWindowPreview::~UpdateWindowPreview() = default;

// With the name "Memo", version "2.1" and installed "2.0", the sentence reads "Memo 2.1 is now
// available—you have 2.0." and then the question. Without an installed version it says "an earlier
// version" instead.
void UpdateWindowPreview::render() {
    const std::string name = model_.appName.get();
    const std::string version = model_.version.get();
    const std::optional<std::string> installed = model_.installed.get();
    const std::string notes = model_.notes.get();
    const NotesFormat format = model_.format.get();
    icon_->show(name, model_.iconPath.get());
    headline_->setText(kit::qs(text::sentence("A new version of {} is available!", name)));
    sentence_->setText(kit::qs(installed ? text::sentence("{} {} is now available\u2014you have {}. Would you like to "
                                                          "download it now?",
                                                          name, version, *installed)
                                         : text::sentence("{} {} is now available\u2014you have an earlier version. "
                                                          "Would you like to download it now?",
                                                          name, version)));
    if (notes.empty()) {
        notesStack_->setCurrentWidget(noNotes_);
    } else {
        // The new text is set before the page is brought forward, so switching back from "No
        // notes" never shows the previous notes.
        notesView_->setNotes(renderReleaseNotes(notes, format, 12));
        notesStack_->setCurrentWidget(notesView_);
    }
}

void UpdateWindowPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen one unit wide is centred on its path, so the half-unit inset keeps the line within
    // whole units. At a width of 400 the path runs from 0.5 to 399.5 and the line covers 0 to 1
    // and 399 to 400.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(bounds, 12, 12);
    painter.fillPath(outline, palette().color(QPalette::Window));
    painter.setPen(QPen(kit::color(kit::Tone::separator, palette()), 1));
    painter.drawPath(outline);
    // The notes box: the text background, outlined.
    if (auto* box = findChild<QWidget*>(QStringLiteral("previewNotesBox"))) {
        // The box is a direct child of the preview, since layouts add no widgets in between, so
        // its geometry is already in this painter's coordinates. The name looked up must stay the
        // one given in the constructor.
        const QRectF notes = QRectF(box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(notes, 6, 6);
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.drawPath(path);
    }
}

} // namespace qm
