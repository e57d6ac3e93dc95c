#pragma once

namespace qm::files {

/// Copies every byte from one open file to another, in the kernel where it can; false when a read or a write fails
/// (errno says why).
bool copyBytes(int from, int to);

} // namespace qm::files
