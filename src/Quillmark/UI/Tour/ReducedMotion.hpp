#pragma once

namespace qm {

/// Whether the desktop asks for reduced motion (GNOME's "enable-animations" turned off), read at the moment of use.
/// False where the desktop has no such setting.
bool desktopReducesMotion();

} // namespace qm
