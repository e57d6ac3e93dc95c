/*
 * Collects the files a feed links to, with the length and signature that its enclosures declare.
 * read runs the XML parser over the feed, and the parser calls Handler as it meets tags and text.
 * An enclosure is complete at its start tag, while a notes link is gathered as text and added at
 * its end tag. read then drops repeated addresses.
 */
#include "Cloudflare/FeedReferenceReader.hpp"

#include "Appcast/XmlEventParser.hpp"
#include "Platform/Text/Text.hpp"

#include <algorithm>
#include <unordered_set>

namespace qm {

namespace {

// Takes off a namespace prefix, so "sparkle:releaseNotesLink" is matched as "releaseNotesLink"
// whatever prefix the feed uses.
std::string_view localName(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isNotesElement(std::string_view local) {
    return local == "releaseNotesLink" || local == "fullReleaseNotesLink";
}

class Handler final : public XmlEventHandler {
public:
    explicit Handler(const Url& feedURL) : feedURL_(feedURL) {}

    void startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
        const std::string_view local = localName(name);
        if (local == "enclosure") {
            const auto url =
                std::find_if(attributes.begin(), attributes.end(), [](const auto& a) { return a.name == "url"; });
            if (url != attributes.end()) {
                if (auto resolved = resolve(url->value)) {
                    FeedReference ref{std::move(*resolved), FeedReference::Kind::archive, std::nullopt, std::nullopt};
                    for (const auto& a : attributes)
                        if (a.name == "length")
                            ref.length = text::decimalInteger(a.value);
                    // Matched by its ending because the attribute may carry any prefix; the first
                    // match is taken.
                    for (const auto& a : attributes)
                        if (a.name.ends_with("edSignature")) {
                            ref.edSignature = std::string(a.value);
                            break;
                        }
                    found.push_back(std::move(ref));
                }
            }
        }
        // Any start tag resets the text, so a notes link with an element inside it loses what came
        // before, and the text after that element isn't collected.
        inNotes_ = isNotesElement(local);
        text_.clear();
    }

    void characters(std::string_view text) override {
        // One link may arrive in several pieces, which are joined until the end tag.
        if (inNotes_)
            text_ += text;
    }

    void cdata(std::string_view) override {}

    void endElement(std::string_view name) override {
        if (isNotesElement(localName(name)))
            if (auto resolved = resolve(text_))
                found.push_back({std::move(*resolved), FeedReference::Kind::notes, std::nullopt, std::nullopt});
        inNotes_ = false;
        text_.clear();
    }

    std::vector<FeedReference> found;

private:
    std::optional<Url> resolve(std::string_view link) const {
        const std::string trimmed = text::trimmed(link);
        if (trimmed.empty())
            return std::nullopt;
        auto url = feedURL_.resolving(trimmed);
        // Drops links such as "mailto:" that don't lead to a file on the web.
        if (!url || (url->scheme() != "https" && url->scheme() != "http"))
            return std::nullopt;
        return url;
    }

    const Url& feedURL_;
    std::string text_;
    bool inNotes_ = false;
};

} // namespace

std::vector<FeedReference> FeedReferenceReader::read(std::string_view feed, const Url& feedURL) {
    Handler handler(feedURL);
    (void)XmlEventParser::parse(feed, handler); // what was read before a fault still counts
    std::vector<FeedReference> unique;
    std::unordered_set<std::string> seen;
    // A file listed twice keeps the kind, length and signature of its first mention, even if a
    // later one says more.
    for (auto& ref : handler.found)
        if (seen.insert(ref.url.text()).second)
            unique.push_back(std::move(ref));
    return unique;
}

} // namespace qm
