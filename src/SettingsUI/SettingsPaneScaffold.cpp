/*
 * Provides the frame of a settings pane: heading, section captions, a scrolling column of blocks
 * and an optional status footer. The scaffold stacks the heading and blocks in one column, hands
 * that column to the page view and sets the footer below the page, outside the column. The footer
 * keeps the full status apart from the text on show, and fits it to two lines again whenever the
 * status or the footer's size changes.
 */
#include "SettingsUI/SettingsPaneScaffold.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"
#include "SettingsUI/SettingsCard.hpp"
#include "SettingsUI/SettingsLayout.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qm {

SettingsPaneHeader::SettingsPaneHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(kit::makeLabel(title, 22, kit::Weight::bold)),
      subtitle_(kit::secondaryLabel(subtitle, 11)) {
    title_->setObjectName(QStringLiteral("settingsPaneTitle"));
    // Marks the label as a heading for screen readers, since the large font alone tells them
    // nothing.
    title_->setAccessibleDescription(QStringLiteral("heading"));
    subtitle_->setObjectName(QStringLiteral("settingsPaneSubtitle"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 18);
    layout->setSpacing(6);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
}

SettingsSectionLabel::SettingsSectionLabel(const QString& text, QWidget* parent)
    : QWidget(parent), label_(new QLabel(text)) {
    // Plain text keeps a caption with characters such as < from being read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(kit::systemFont(13, kit::Weight::semibold));
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->setAccessibleDescription(QStringLiteral("heading"));
    label_->setObjectName(QStringLiteral("settingsSectionLabel"));
    auto* layout = new QHBoxLayout(this);
    // 4 points in from the card's own edge, which stands inside its shadow's room.
    layout->setContentsMargins(4 + SettingsCard::shadowRoom().left(), 0, 0, 0);
    layout->addWidget(label_);
}

// Builds the row of spinner, status and optional actions. The status label starts empty and gets
// its text from fitStatus() at the end, once the label's font and the layout are in place.
SettingsStatusFooter::SettingsStatusFooter(const QString& status, bool isBusy, QWidget* actions, QWidget* parent)
    : QWidget(parent), status_(status), spinner_(new kit::Spinner(16)), statusLabel_(kit::secondaryLabel({}, 11)) {
    statusLabel_->setObjectName(QStringLiteral("settingsFooterStatus"));
    statusLabel_->setWordWrap(true);
    // Together with the stretch of 1 below, this gives the status the spare width and pushes the
    // actions to the trailing edge.
    statusLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0); // the divider is painted in the top point
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 8, 20, 8);
    row->setSpacing(10);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addWidget(statusLabel_, 1, Qt::AlignVCenter);
    row->addSpacing(12);
    // Actions may be null, which leaves the status as the last item.
    if (actions != nullptr)
        row->addWidget(actions, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    setMinimumHeight(50);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // A hidden spinner takes no room in the row, so the status moves to the leading edge when
    // nothing is running.
    spinner_->setVisible(isBusy);
    fitStatus();
}

void SettingsStatusFooter::setStatus(const QString& status) {
    status_ = status;
    fitStatus();
}

void SettingsStatusFooter::setBusy(bool busy) {
    spinner_->setVisible(busy);
}

// Asks for the spinner's own hidden flag, not whether it is on screen, so the answer is right even
// while the footer or its window is not shown.
bool SettingsStatusFooter::isBusy() const {
    return !spinner_->isHidden();
}

// Returns the fitted text, which may hold a line break and an ellipsis, not the full status.
QString SettingsStatusFooter::shownStatus() const {
    return statusLabel_->text();
}

// Fits from the full status each time, so text that was cut short comes back when the footer
// grows.
void SettingsStatusFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitStatus();
}

void SettingsStatusFooter::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    // Drawn in the one point the layout leaves free at the top, so no child covers it.
    painter.fillRect(QRect(0, 0, width(), 1), kit::color(kit::Tone::separator, palette()));
}

// Breaks the full status into at most two lines of the label's width. Suppose it has 50
// characters, and the second line starts at 20 and holds 18: it ends at 38, short of 50, so
// everything from 20 on is elided to fit. Had it reached 50, the line would be kept whole.
void SettingsStatusFooter::fitStatus() {
    // A label without a width yet is fitted as if it were 320 wide; a later resize fits it again.
    const int width = statusLabel_->width() > 0 ? statusLabel_->width() : 320;
    QTextLayout layout(status_, statusLabel_->font());
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        // No line is left once the first has taken the whole status.
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == 1 && line.textStart() + line.textLength() < status_.size()) {
            // The second line takes the rest of the status, cut short with an ellipsis.
            const QString rest = status_.mid(line.textStart()).simplified();
            lines << QFontMetrics(statusLabel_->font()).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << status_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    const QString shown = lines.join(QLatin1Char('\n'));
    // Setting the text can cause a new layout and so another resize, which calls this again;
    // skipping equal text lets that settle.
    if (statusLabel_->text() != shown)
        statusLabel_->setText(shown);
}

// Fills the column first, then wraps it in the page, then places the footer. The column starts
// without a parent and is passed to the page view.
SettingsPaneScaffold::SettingsPaneScaffold(const QString& title, const QString& subtitle, bool showsHeader,
                                           double maximumContentWidth, std::initializer_list<QWidget*> content,
                                           QWidget* footer, QWidget* parent)
    : QWidget(parent), column_(new QWidget), columnLayout_(new QVBoxLayout(column_)), footer_(footer) {
    setObjectName(QStringLiteral("settingsPaneScaffold"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(static_cast<int>(SettingsLayout::sectionSpacing));
    // The header goes in before the blocks, so it is on top; without it the title and subtitle are
    // not used.
    if (showsHeader) {
        header_ = new SettingsPaneHeader(title, subtitle);
        columnLayout_->addWidget(header_);
    }
    for (QWidget* block : content)
        add(block);
    // The kit's page keeps 28 points at each side (56 in all) and centres the column.
    page_ = new kit::PageView(column_, false, maximumContentWidth, SettingsLayout::contentTopPadding);
    page_->setBottomInset(SettingsLayout::contentBottomPadding);
    page_->setObjectName(QStringLiteral("settingsPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the page stretches, so extra height goes to it and the footer stays at the bottom edge.
    layout->addWidget(page_, 1);
    if (footer_ != nullptr)
        layout->addWidget(footer_);
}

// Appends below the blocks already there and can also be called after construction, as the
// column's layout stays in use.
void SettingsPaneScaffold::add(QWidget* block) {
    columnLayout_->addWidget(block);
}

} // namespace qm
