#pragma once

#include <QLabel>

class QTextLayout;

namespace qm::kit {

/// The plain-text label every label maker returns. It wraps at word boundaries like any wrapping label, and also
/// inside a word that is longer than the line (a name without a space, a long address), where Qt's own label would
/// let the word run past both edges and ask its layout for the word's whole width. It asks only for the width of
/// a long word's first characters, and for the height its text needs at the width it gets. With word wrap
/// turned off it is Qt's one-line label (a one-line text that may be cut is an `ElidedLabel` instead). Its paragraph
/// takes the label's layout direction, whatever letter the text starts with.
class WrappingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    /// Asks for the width of its whole text on one line (a caption centred under a page) rather than Qt's shape of
    /// a few lines; it still wraps when it gets less.
    void setPrefersOneLine(bool prefers);

    /// Shows at most `lines` lines (0: no limit): a longer text keeps its start and end and leaves out its middle
    /// for "…", as a long name does in a title. The label's text stays whole.
    void setMaximumLines(int lines);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    /// Plain wrapping text is laid out here; anything else (a picture, one line, markup) is Qt's label's.
    bool drawsOwnText() const;
    /// The text laid out at `width` (content width, without margins); answers its height.
    qreal layOut(QTextLayout& layout, qreal width) const;
    /// Lays `shown` out at `width`; answers its height and, through `lines`, its number of lines.
    qreal layOutText(QTextLayout& layout, const QString& shown, qreal width, int* lines = nullptr) const;
    /// The horizontal room taken by margins and the frame.
    int horizontalChrome() const;
    int verticalChrome() const;
    /// A selectable label draws through Qt's text control, which puts its own wrapping back whenever the text or
    /// the size changes: set ours again before it draws or hit-tests, and the paragraph's direction (the control
    /// would take it from the text).
    void prepareTextControl();

    bool prefersOneLine_ = false;
    int maximumLines_ = 0;
};

/// The text of a name (an app, a track, a file) for a place that shows it on one line: every line break, paragraph
/// break and tab becomes one space, so an imported or renamed name never draws two lines where there is room for
/// one.
QString oneLine(const QString& text);

} // namespace qm::kit
