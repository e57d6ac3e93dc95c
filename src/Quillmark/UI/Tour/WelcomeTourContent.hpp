#pragma once

#include "Quillmark/UI/Tour/WelcomeTourNavigation.hpp"

#include <string>
#include <vector>

namespace qm {

/// One row of the last page's feature list.
struct TourFeature {
    std::string symbol;
    std::string heading;
    std::string text;
    bool operator==(const TourFeature&) const = default;
};

/// Which picture a page shows, at which design size, and how it reads to assistive technologies.
struct TourArtworkSpec {
    enum class Scene { quill, release, upload, diff };
    Scene scene = Scene::quill;
    double width = 600;
    double height = 220;
    std::string label;
};

/// Everything fixed on one tour page.
struct TourPageContent {
    std::string title;
    std::string body;
    std::vector<std::string> chips;    ///< the welcome page only
    std::vector<TourFeature> features; ///< the last page only
    TourArtworkSpec artwork;
};

/// The hosts Quillmark uploads to by itself, in the order the upload page names them.
const std::vector<std::string>& selfUploadingHosts();

/// " Using <hosts joined by " or ">? Quillmark can upload them for you instead."; empty without hosts.
std::string uploadHostSentence(const std::vector<std::string>& hosts);

TourPageContent tourPageContent(WelcomeTourPage page);

} // namespace qm
