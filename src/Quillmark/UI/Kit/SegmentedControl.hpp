#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;

namespace qm::kit {

/// The widest a segment naming a track gets (`SegmentedControl::shortenTitles`), and a track's name elsewhere beside
/// a title.
inline constexpr int nameSegmentWidth = 140;

/// One choice out of a few, side by side in a rounded track, the chosen one filled (`choiceLook`): the one look of
/// every segmented picker and tab bar. Each segment is a checkable button named "<objectName>Segment<index>" (set the
/// control's object name first), so tests click it like any button; the segments are one choice (`oneChoice`).
/// Colours come from the palette when it paints.
class SegmentedControl final : public QWidget {
    Q_OBJECT

public:
    SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    /// The chosen segment; -1 before any is chosen.
    int selected() const;
    /// Chooses a segment without telling `onChange`.
    void setSelected(int index);
    /// Called with the new index when the user chooses another segment.
    void setOnChange(std::function<void(int)> onChange) { onChange_ = std::move(onChange); }
    QAbstractButton* segment(int index) const;
    /// A segment's new title (a tab that is renamed).
    void setTitle(int index, const QString& title);
    int count() const { return static_cast<int>(segments_.size()); }
    /// Names the segments "<prefix><index>", the prefix being the control's object name and "Segment" unless given.
    void nameSegments(const QString& prefix = {});
    /// Tells assistive tools the segments are page tabs (a tab bar), not radio buttons.
    void presentAsTabs();
    /// For a picker of names (tracks): each segment at most `widest` wide, its title set apart (`isolatedName`) and
    /// shortened in the middle with "…" where the control gets less room than its titles need, the whole title its tool
    /// tip while shortened, so the picker stays beside its title however long the names are.
    void shortenTitles(int widest);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QAbstractButton*> segments_;
    QButtonGroup* group_;
    std::function<void(int)> onChange_;
};

} // namespace qm::kit
