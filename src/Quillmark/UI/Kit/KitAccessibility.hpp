#pragma once

namespace qm::kit {

/// Installs, once per process, the accessibility factory that gives the kit's own views their roles and values:
/// the progress ring ("13 percent"), the step pills ("Done", "In progress", "Stopped", "Not started"), file cards
/// (a button that shows the file), the drop zone and problem cards (groups). The views call it themselves.
void installKitAccessibility();

} // namespace qm::kit
