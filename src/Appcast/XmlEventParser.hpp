#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

/// One attribute of a start tag, its name exactly as written (prefix included). Both views hold only during
/// the call that hands them over.
struct XmlAttribute {
    std::string_view name;
    std::string_view value;
};

/// What an XML pass is told, in document order. Names and texts are views that hold only during the call.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;
    virtual void startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) = 0;
    /// Character data outside CDATA sections, entities already replaced.
    virtual void characters(std::string_view text) = 0;
    /// The content of a CDATA section (may arrive in several pieces).
    virtual void cdata(std::string_view text) = 0;
    virtual void endElement(std::string_view name) = 0;

protected:
    /// Where the event being handled lies in the bytes given to the parser: its first byte's offset and its
    /// length (0 for the end of an empty-element tag, which sits at that tag's end). Only inside a callback.
    std::pair<std::size_t, std::size_t> currentEventBytes() const;

private:
    friend class XmlEventParser;
    void* parser_ = nullptr;
};

/// The outcome of a pass that did not read the document to its end.
struct XmlParseFailure {
    enum class Kind { notWellFormed, declaresDoctype };
    Kind kind = Kind::notWellFormed;
    std::string reason;
};

/// Streams a document through expat with namespace processing off: element and attribute names arrive
/// with their prefixes as written. External entities are never loaded, and a document type declaration
/// stops the pass, whatever encoding hid it from a textual scan.
class XmlEventParser final {
public:
    /// `encoding` overrides the document's own declaration; nothing lets the document say.
    static std::optional<XmlParseFailure> parse(std::string_view bytes, XmlEventHandler& handler,
                                                const char* encoding = nullptr);
};

} // namespace qm
