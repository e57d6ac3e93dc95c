#pragma once

#include "Platform/Observation/Observable.hpp"
#include "ReleaseCore/Records/NotesFormat.hpp"

#include <optional>
#include <string>

namespace qm {

/// What the mock update window shows; the release sheet sets it on every render, and a field tells its readers
/// only when it changes. Main thread only.
class UpdatePreviewModel final {
public:
    Observable<std::string> appName;
    Observable<std::string> version;
    /// The version the app's users have now; none when there is none.
    Observable<std::optional<std::string>> installed;
    /// Already trimmed of white space and line breaks.
    Observable<std::string> notes;
    Observable<NotesFormat> format{NotesFormat::plainText};
    /// The app's icon file; the view draws the name's tile when it is absent or can't be read.
    Observable<std::optional<std::string>> iconPath;
};

} // namespace qm
