#pragma once

#include "Platform/Core/Error.hpp"

namespace qm {

/// A file in a project that isn't read: something other than a regular file, or larger than its kind ever is.
/// what() is the user's sentence and names the file.
class ProjectFileError final : public Error {
public:
    using Error::Error;
};

} // namespace qm
