#include "Appcast/XmlEventParser.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <type_traits>

namespace qm {
namespace {

struct PassState {
    XML_Parser parser = nullptr;
    XmlEventHandler* handler = nullptr;
    bool inCdata = false;
    bool sawDoctype = false;
    std::vector<XmlAttribute> attributes;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& state = *static_cast<PassState*>(data);
    state.attributes.clear();
    for (const XML_Char** a = attributes; a != nullptr && *a != nullptr; a += 2) {
        state.attributes.push_back(XmlAttribute{a[0], a[1]});
    }
    state.handler->startElement(name, state.attributes);
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    static_cast<PassState*>(data)->handler->endElement(name);
}

void XMLCALL onCharacters(void* data, const XML_Char* text, int length) {
    auto& state = *static_cast<PassState*>(data);
    const std::string_view piece(text, static_cast<std::size_t>(length));
    if (state.inCdata) {
        state.handler->cdata(piece);
    } else {
        state.handler->characters(piece);
    }
}

void XMLCALL onStartCdata(void* data) {
    static_cast<PassState*>(data)->inCdata = true;
}
void XMLCALL onEndCdata(void* data) {
    static_cast<PassState*>(data)->inCdata = false;
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& state = *static_cast<PassState*>(data);
    state.sawDoctype = true;
    XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
    auto& state = *static_cast<PassState*>(data);
    state.sawDoctype = true;
    XML_StopParser(state.parser, XML_FALSE);
}

// Never resolve an external entity: answering "not handled" makes expat report an error.
int XMLCALL onExternalEntity(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    return XML_STATUS_ERROR;
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

} // namespace

std::optional<XmlParseFailure> XmlEventParser::parse(std::string_view bytes, XmlEventHandler& handler,
                                                     const char* encoding) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate(encoding));
    if (!parser) {
        return XmlParseFailure{XmlParseFailure::Kind::notWellFormed, "out of memory"};
    }
    PassState state;
    state.parser = parser.get();
    state.handler = &handler;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onCharacters);
    XML_SetCdataSectionHandler(parser.get(), onStartCdata, onEndCdata);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetEntityDeclHandler(parser.get(), onEntityDecl);
    XML_SetExternalEntityRefHandler(parser.get(), onExternalEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Feeds are capped well below INT_MAX, but feed expat in slices so no length ever overflows.
    constexpr std::size_t slice = 1 << 20;
    std::size_t offset = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t length = std::min(slice, bytes.size() - offset);
        const bool last = offset + length == bytes.size();
        status = XML_Parse(parser.get(), bytes.data() + offset, static_cast<int>(length), last ? XML_TRUE : XML_FALSE);
        offset += length;
    } while (status == XML_STATUS_OK && offset < bytes.size());

    if (state.sawDoctype) {
        return XmlParseFailure{XmlParseFailure::Kind::declaresDoctype, "document type declaration"};
    }
    if (status != XML_STATUS_OK) {
        const XML_Error code = XML_GetErrorCode(parser.get());
        const XML_LChar* text = XML_ErrorString(code);
        std::string reason = text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown error");
        reason += " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                  std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1);
        return XmlParseFailure{XmlParseFailure::Kind::notWellFormed, std::move(reason)};
    }
    return std::nullopt;
}

} // namespace qm
