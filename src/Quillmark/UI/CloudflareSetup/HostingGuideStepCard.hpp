#pragma once

#include "Quillmark/UI/CloudflareSetup/HostingGuideBlockViews.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideCards.hpp"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

/// One numbered card of the hosting guide: the number in a faint accent circle beside a column with the title,
/// the card's dashboard link on the right of it, and the card's blocks under it; on a faint rounded background.
/// Blocks keep their widgets while the card shows the same kind of block at the same place.
class HostingGuideStepCard final : public QWidget {
    Q_OBJECT

public:
    /// `handlers` must outlive the card.
    explicit HostingGuideStepCard(const HostingGuideHandlers& handlers, QWidget* parent = nullptr);

    void show(const hosting_guide::Card& card, const HostingGuideFieldValues& values);
    const hosting_guide::Card& card() const { return card_; }
    /// The block views, in order.
    const std::vector<HostingGuideBlockView*>& blockViews() const { return views_; }

private:
    const HostingGuideHandlers& handlers_;
    hosting_guide::Card card_;
    QWidget* badgeHolder_;
    QWidget* badge_ = nullptr;
    int badgeNumber_ = 0;
    QLabel* title_;
    QPushButton* link_;
    QVBoxLayout* blocks_;
    std::vector<HostingGuideBlockView*> views_;
    std::vector<std::size_t> kinds_;
};

} // namespace qm
