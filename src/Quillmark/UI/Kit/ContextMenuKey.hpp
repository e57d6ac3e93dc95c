#pragma once

#include <QObject>

namespace qm::kit {

/// Shift+F10 opens the context menu of the control that has the keyboard, at its current row or cursor, as the Menu
/// key does: many keyboards have no Menu key. One for the whole run, made by the shell.
class ContextMenuKey final : public QObject {
public:
    explicit ContextMenuKey(QObject* parent = nullptr);
    ~ContextMenuKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace qm::kit
