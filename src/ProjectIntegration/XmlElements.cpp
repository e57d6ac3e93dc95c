/*
 * Turns XML text into a flat list of start tags in a single expat pass. The handlers share one
 * State through expat's user data: start appends an element, and start and end together keep the
 * depth. A doctype stops the parse, and the result is then none.
 */
#include "ProjectIntegration/XmlElements.hpp"

#include <expat.h>

namespace qm {
namespace {

struct State {
    std::vector<XmlElement> elements;
    int depth = 0;
    XML_Parser parser = nullptr;
    bool refused = false;
};

void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<State*>(data);
    // The root gets depth 0 and its children 1; end() takes the step back.
    XmlElement element{name, {}, state->depth++};
    for (int i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2)
        element.attributes.emplace(attributes[i], attributes[i + 1]);
    state->elements.push_back(std::move(element));
}

void XMLCALL end(void* data, const XML_Char*) { --static_cast<State*>(data)->depth; }

// Xcode's files never declare a document type; one that does is refused, so no entity can expand.
void XMLCALL doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* state = static_cast<State*>(data);
    state->refused = true;
    // XML_FALSE makes the stop final: the parse can't be resumed.
    XML_StopParser(state->parser, XML_FALSE);
}

} // namespace

std::optional<std::vector<XmlElement>> readXmlElements(std::string_view text) {
    State state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return std::nullopt;
    state.parser = parser;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, start, end);
    XML_SetStartDoctypeDeclHandler(parser, doctype);
    // XML_TRUE marks the text as complete, so a document cut off midway fails.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    if (!ok || state.refused)
        return std::nullopt;
    return std::move(state.elements);
}

} // namespace qm
