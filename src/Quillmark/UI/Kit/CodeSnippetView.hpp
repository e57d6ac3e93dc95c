#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <string>

class QToolButton;

namespace qm {
class Scheduler;
class Workspace;
} // namespace qm

namespace qm::kit {

/// How long the copy button shows its "Copied" checkmark.
inline constexpr std::chrono::milliseconds copiedMarkDuration{1500};

/// A card of monospaced text the user must paste somewhere (a line of code, a setting) with a button that copies
/// it and shows a checkmark for 1.5 seconds.
class CodeSnippetView final : public QWidget {
    Q_OBJECT

public:
    /// `copyLabel` is the button's accessible name ("Copy", "Copy first line"). `workspace` and `scheduler` must
    /// outlive the view.
    CodeSnippetView(std::string code, const QString& copyLabel, Workspace& workspace, Scheduler& scheduler,
                    QWidget* parent = nullptr);

    const std::string& code() const { return code_; }
    QToolButton* copyButton() const { return copyButton_; }
    /// The symbol the button shows now: "doc.on.doc", or "checkmark" just after a copy.
    QString buttonSymbol() const;

    void copyCode();

private:
    void showSymbol(const char* symbol, const QString& description);

    std::string code_;
    Workspace* workspace_;
    Scheduler* scheduler_;
    QToolButton* copyButton_;
    QString symbol_;
};

} // namespace qm::kit
