#pragma once

#include <QPushButton>

namespace qm::kit {

/// A button whose title is a verb, a name and an ending, such as "Remove " + the app's name + "…". When its row
/// has less room than the whole title, the name is shortened in the middle with "…" and the verb and the ending
/// always show, so a destructive button never reads as a bare name. Line breaks in the name show as spaces.
class ElidingButton final : public QPushButton {
    Q_OBJECT

public:
    explicit ElidingButton(QWidget* parent = nullptr);

    void setTitle(const QString& before, const QString& name, const QString& after);
    /// The whole title, as it reads when there is room for it.
    QString fullTitle() const { return before_ + name_ + after_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The button's width around its title: bezel, padding and icon.
    int chrome() const;
    int titleWidth(const QString& title) const;
    void fit();

    QString before_;
    QString name_;
    QString after_;
};

} // namespace qm::kit
