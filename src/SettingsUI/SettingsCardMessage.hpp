#pragma once

#include <QColor>
#include <QWidget>

#include <string>

class QLabel;

namespace qm {

/// A note inside a card: a tinted symbol before a wrapping line of secondary text (selectable, so it can be
/// copied), read by a screen reader as the message alone.
class SettingsCardMessage final : public QWidget {
    Q_OBJECT

public:
    /// A tint that is no valid colour (secondaryTint()) is the secondary text colour, following the palette.
    SettingsCardMessage(std::string symbol, QColor tint, const QString& message, QWidget* parent = nullptr);
    static QColor secondaryTint() { return {}; }

    void setSymbol(std::string symbol, QColor tint);
    void setMessage(const QString& message);
    QString message() const;
    const std::string& symbol() const { return symbol_; }
    const QColor& tint() const { return tint_; }
    QLabel* messageLabel() const { return message_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    std::string symbol_;
    QColor tint_;
    QLabel* icon_;
    QLabel* message_;
};

/// A stand-alone tinted notice outside any card: a symbol, an emphasised title and an explanation on a rounded
/// rectangle filled with the tint at 9 % and bordered with it at 28 %.
class SettingsNoticeCard final : public QWidget {
    Q_OBJECT

public:
    SettingsNoticeCard(std::string symbol, QColor tint, const QString& title, const QString& message,
                       QWidget* parent = nullptr);

    void setTint(QColor tint);
    const QColor& tint() const { return tint_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSymbol();

    std::string symbol_;
    QColor tint_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* message_;
};

} // namespace qm
