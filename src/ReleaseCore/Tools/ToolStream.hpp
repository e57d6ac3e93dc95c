#pragma once

namespace qm {

/// Which output of a tool a line came from.
enum class ToolStream { stdout, stderr };

} // namespace qm
