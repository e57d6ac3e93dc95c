#pragma once

#include "Quillmark/UI/CloudflareSetup/HostingGuideText.hpp"

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace qm {

class HostingGuideTextView;

/// Numbered instructions: "1.", "2.", … in faint monospaced digits, right-aligned in a narrow column so the full
/// stops line up, each beside its line (selectable, wrapping). The numbers come from the lines' positions, so a
/// line left out leaves no gap.
class HostingGuideNumberedList final : public QWidget {
    Q_OBJECT

public:
    explicit HostingGuideNumberedList(QWidget* parent = nullptr);

    void setLines(const std::vector<HostingGuideText>& lines);
    std::size_t lineCount() const { return lines_.size(); }
    /// The number shown before a line ("1.") and the line's words.
    QString numberText(std::size_t index) const;
    QString lineText(std::size_t index) const;

private:
    QGridLayout* grid_;
    std::vector<QLabel*> numbers_;
    std::vector<HostingGuideTextView*> lines_;
};

} // namespace qm
