#pragma once

#include "Quillmark/UI/CloudflareSetup/HostingGuideText.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QTextEdit>

namespace qm {

/// A guide sentence: styled runs (bold, code) shown as plain text, never read as markup, wrapping to the width it
/// is given and as tall as its text. Optionally selectable. The mouse wheel scrolls the sheet, not the sentence.
class HostingGuideTextView final : public QTextEdit {
    Q_OBJECT

public:
    explicit HostingGuideTextView(QWidget* parent = nullptr);

    /// Shows the runs in `size`-point type and the tone's colour; does nothing when nothing changed.
    void setGuideText(const HostingGuideText& text, kit::Tone tone, double size, bool selectable);
    const HostingGuideText& guideText() const { return text_; }
    kit::Tone tone() const { return tone_; }
    /// The words shown.
    QString shownText() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();

    HostingGuideText text_;
    kit::Tone tone_ = kit::Tone::secondaryLabel;
    double size_ = 12;
    bool selectable_ = false;
    bool shown_ = false;
};

} // namespace qm
