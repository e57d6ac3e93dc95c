#pragma once

#include <QKeySequence>
#include <QString>

namespace qm::kit {

/// A key as this desktop writes it ("Ctrl+R", "Ctrl+Return"): the hint a tooltip gives after its text.
QString keyHint(const QKeySequence& keys);

} // namespace qm::kit
