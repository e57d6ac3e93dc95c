#pragma once

#include "Quillmark/UI/Presentation/DialogService.hpp"

#include <QDialog>

#include <cstddef>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::kit {

/// Which buttons of an alert the two keys choose.
struct AlertKeys {
    std::optional<std::size_t> returnButton; ///< none: Return chooses nothing
    std::optional<std::size_t> escapeButton; ///< none: Escape closes the alert without a button
    bool operator==(const AlertKeys&) const = default;
};

/// Return chooses the first button and Escape the one marked to cancel, except where the first button destroys
/// something: then both keys choose the safe button (the cancelling one, else the first that isn't destructive),
/// so no key press destroys anything by itself. A lone button takes both keys.
AlertKeys alertKeys(const std::vector<AlertButton>& buttons);

/// The app's one alert: a headline and a body beside the kit's symbol for its style, an optional text field and
/// check box, and its buttons in a row, the first on the right. It is 420 points wide, as alerts are on the desktop
/// the app comes from, so a message keeps to a few lines; every text is plain. Modal to the window it is given
/// (opened with open()), else to the application.
class AlertDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr int alertWidth = 420;

    AlertDialog(const AlertRequest& request, QWidget* window);

    const AlertRequest& request() const { return request_; }
    QString text() const;
    QString informativeText() const;
    /// The symbol's name ("info.circle.fill", "exclamationmark.triangle.fill").
    const char* symbolName() const;
    /// The button at the request's index (the lone "OK" is 0 when the request names none).
    QPushButton* button(std::size_t index) const;
    QPushButton* returnButton() const;
    QPushButton* escapeButton() const;
    QLineEdit* textField() const { return field_; }
    QCheckBox* checkBox() const { return check_; }

    /// How it ended: the chosen button's index (none when closed without one), the field's text, the box's state.
    AlertAnswer answer() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(std::size_t index);

    AlertRequest request_;
    std::vector<AlertButton> buttons_;
    AlertKeys keys_;
    std::vector<QPushButton*> pushButtons_;
    QLabel* headline_ = nullptr;
    QLabel* body_ = nullptr;
    QLineEdit* field_ = nullptr;
    QCheckBox* check_ = nullptr;
    std::optional<std::size_t> chosen_;
};

} // namespace qm::kit
