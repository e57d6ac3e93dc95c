#pragma once

#include <QLayout>
#include <QList>

namespace qm {

/// Lays its widgets out side by side, each line centred, and moves to a new line only when the next one doesn't
/// fit: the welcome screen's pills stand in one row wherever they fit in one, and wrap rather than clip their
/// texts in a narrow window or with a wide font.
class CentredFlowLayout final : public QLayout {
public:
    CentredFlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent = nullptr);
    ~CentredFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    /// Places the items in `rect` (only measures when `apply` is false) and gives the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
};

} // namespace qm
