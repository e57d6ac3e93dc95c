#pragma once

#include <cstdint>
#include <string>

namespace qm::ByteCountFormatter {

/// A file size as people read it, in decimal units (1 KB = 1000 bytes, 2,000,000,000 bytes are "2 GB"):
/// "Zero KB" for 0 bytes (the form file browsers use), "1 byte", "999 bytes", whole kilobytes ("12 KB"),
/// megabytes with one decimal ("1.5 MB") and larger units with two ("2.35 GB"); trailing zeros after the point are
/// dropped. A value that rounds up to 1000 of a unit is written in the next unit. Negative counts keep their sign.
std::string fileStyle(std::int64_t bytes);

} // namespace qm::ByteCountFormatter
