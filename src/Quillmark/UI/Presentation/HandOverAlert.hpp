#pragma once

#include "Quillmark/UI/Desktop/Workspace.hpp"
#include "Quillmark/UI/Presentation/DialogService.hpp"

#include <string>

namespace qm::kit {

/// The alert for a hand-over the desktop turned down: what couldn't be opened, and the address, path or recipient
/// in a field to copy from, with a button that copies it (the first) and "OK".
AlertRequest handOverAlert(const HandOverFailure& failure);
/// What the alert's copy button copies: the path or address, or a mail's recipient (also of a mailto address).
std::string handOverCopyText(const HandOverFailure& failure);

} // namespace qm::kit
