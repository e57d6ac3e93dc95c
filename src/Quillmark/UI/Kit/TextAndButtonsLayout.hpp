#pragma once

#include <QLayout>
#include <QList>

class QLabel;

namespace qm::kit {

/// A column of texts with a row of buttons on its trailing side while the column keeps at least the width of its
/// title on one line; with less room the buttons go under the texts, on the leading side, so a narrow window
/// doesn't squeeze a headline into a column of short lines beside two wide buttons.
class TextAndButtonsLayout final : public QLayout {
public:
    /// `title` is a label inside `texts`.
    TextAndButtonsLayout(QWidget* texts, const QLabel* title, QWidget* buttons, QWidget* parent = nullptr);
    ~TextAndButtonsLayout() override;

    /// Whether the buttons stand beside the texts at `width`.
    bool besideAt(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    QLayoutItem* texts() const { return items_.value(0); }
    QLayoutItem* buttons() const { return items_.value(1); }
    int textsHeight(int width) const;

    QList<QLayoutItem*> items_;
    const QLabel* title_;
};

} // namespace qm::kit
