#pragma once

#include <string>
#include <vector>

namespace qm {

/// One row of the scheme picker.
struct SchemeChoice {
    enum class Kind { thisApp, otherApp, notAnApp };

    std::string name;
    Kind kind = Kind::notAnApp;

    bool operator==(const SchemeChoice&) const = default;
};

/// The scheme picker's content: every read scheme in listing order, and the configurations to offer.
struct SchemeChoices {
    std::vector<SchemeChoice> schemes;
    std::vector<std::string> configurations;

    bool operator==(const SchemeChoices&) const = default;
};

/// The two lists `xcodebuild -list -json` gives.
struct SchemeListing {
    std::vector<std::string> schemes;
    std::vector<std::string> configurations;

    bool operator==(const SchemeListing&) const = default;
};

} // namespace qm
