#pragma once

#include <string_view>

/// The one ordering of versions and builds in the program, the same the update framework uses in apps.
namespace qm::SparkleVersionComparator {

/// −1 when `first` is older than `second`, 0 when they rank the same, +1 when it is newer.
/// Note that "1.0" ranks above "1", and "1.0b1" below "1.0".
int compare(std::string_view first, std::string_view second);

} // namespace qm::SparkleVersionComparator
