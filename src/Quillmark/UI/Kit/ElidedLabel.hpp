#pragma once

#include <QLabel>

namespace qm::kit {

/// Set to true on a widget that shortens its text with "…" by design, so a check of a screen's layout doesn't count
/// the shortened text as text without room.
inline constexpr const char* elidesProperty = "qmElides";

/// A one-line, plain-text label that shortens its text with an ellipsis (at the end, or in the middle for file
/// names) when it is given less width than the text needs, and gives way before its neighbours. Line breaks in the
/// text show as spaces: `fullText` keeps them. The line takes the label's layout direction, whatever letter the
/// text starts with. A name set apart in the text (`text::sentence`) stays set apart where the "…" cuts into it.
/// Assistive tools read the whole text, and while it is shortened the whole text is its tool tip (unless it was
/// given a tool tip of its own).
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(Qt::TextElideMode mode, const QString& text = {}, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The room the whole text takes on one line.
    int fullWidth() const;
    void elide();

    Qt::TextElideMode mode_;
    QString full_;
    /// The tool tip the label gave itself last; another one is its owner's.
    QString ownTip_;
};

} // namespace qm::kit
