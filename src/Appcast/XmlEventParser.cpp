#include "Appcast/XmlEventParser.hpp"

#include <expat.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstring>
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

/// A UTF-8 sequence whose length expat took from its first byte; -1 when it isn't one.
int XMLCALL convertUtf8(void*, const char* bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes);
    const std::int32_t length = U8_COUNT_TRAIL_BYTES(s[0]) + 1;
    std::int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(s, offset, length, c);
    return c < 0 || offset != length ? -1 : c;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Expat knows UTF-8, UTF-16, ISO-8859-1 and US-ASCII by exactly those names. Feeds in the wild also say
// "ASCII", "latin1", "utf8" or "windows-1252": ICU's converters name them all, and every single-byte one is
// handed to expat as a table of its 256 bytes.
int XMLCALL onUnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter)
        return XML_STATUS_ERROR;
    const char* canonical = ucnv_getName(converter.get(), &status);
    if (U_FAILURE(status))
        return XML_STATUS_ERROR;
    info->data = nullptr;
    info->release = nullptr;
    info->convert = nullptr;
    if (std::strcmp(canonical, "UTF-8") == 0) {
        for (int b = 0; b < 256; ++b)
            info->map[b] = b < 0x80                 ? b
                           : b >= 0xC2 && b <= 0xDF ? -2
                           : b >= 0xE0 && b <= 0xEF ? -3
                           : b >= 0xF0 && b <= 0xF4 ? -4
                                                    : -1;
        info->convert = convertUtf8;
        return XML_STATUS_OK;
    }
    if (ucnv_getMaxCharSize(converter.get()) != 1)
        return XML_STATUS_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UChar out[2];
        UErrorCode one = U_ZERO_ERROR;
        ucnv_reset(converter.get());
        const std::int32_t length = ucnv_toUChars(converter.get(), out, 2, &byte, 1, &one);
        // A byte the encoding leaves undefined is an error wherever it appears.
        info->map[b] = U_SUCCESS(one) && length == 1 && !U16_IS_SURROGATE(out[0]) ? out[0] : -1;
    }
    return XML_STATUS_OK;
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

/// One parser per thread, reset before each pass: a feed is read in one pass per item, and making a parser
/// costs more than parsing an item. A reset parser keeps no handler, state or encoding of the pass before.
XML_Parser freshParser(const char* encoding) {
    thread_local std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> cached;
    if (cached && XML_ParserReset(cached.get(), encoding) == XML_TRUE) {
        return cached.get();
    }
    cached.reset(XML_ParserCreate(encoding));
    return cached.get();
}

} // namespace

std::pair<std::size_t, std::size_t> XmlEventHandler::currentEventBytes() const {
    const auto parser = static_cast<XML_Parser>(parser_);
    if (parser == nullptr) {
        return {0, 0};
    }
    const XML_Index index = XML_GetCurrentByteIndex(parser);
    const int count = XML_GetCurrentByteCount(parser);
    return {index < 0 ? 0 : static_cast<std::size_t>(index), count < 0 ? 0 : static_cast<std::size_t>(count)};
}

std::optional<XmlParseFailure> XmlEventParser::parse(std::string_view bytes, XmlEventHandler& handler,
                                                     const char* encoding) {
    const XML_Parser parser = freshParser(encoding);
    if (parser == nullptr) {
        return XmlParseFailure{XmlParseFailure::Kind::notWellFormed, "out of memory"};
    }
    PassState state;
    state.parser = parser;
    state.handler = &handler;
    handler.parser_ = parser;
    // The handler may outlive the pass; it must not reach the parser after it.
    struct Detach {
        XmlEventHandler& handler;
        ~Detach() { handler.parser_ = nullptr; }
    } detach{handler};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onCharacters);
    XML_SetCdataSectionHandler(parser, onStartCdata, onEndCdata);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetEntityDeclHandler(parser, onEntityDecl);
    XML_SetExternalEntityRefHandler(parser, onExternalEntity);
    XML_SetUnknownEncodingHandler(parser, onUnknownEncoding, nullptr);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

    // Feeds are capped well below INT_MAX, but feed expat in slices so no length ever overflows.
    constexpr std::size_t slice = 1 << 20;
    std::size_t offset = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t length = std::min(slice, bytes.size() - offset);
        const bool last = offset + length == bytes.size();
        status = XML_Parse(parser, bytes.data() + offset, static_cast<int>(length), last ? XML_TRUE : XML_FALSE);
        offset += length;
    } while (status == XML_STATUS_OK && offset < bytes.size());

    if (state.sawDoctype) {
        return XmlParseFailure{XmlParseFailure::Kind::declaresDoctype, "document type declaration"};
    }
    if (status != XML_STATUS_OK) {
        const XML_Error code = XML_GetErrorCode(parser);
        const XML_LChar* text = XML_ErrorString(code);
        std::string reason = text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown error");
        reason += " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                  std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
        return XmlParseFailure{XmlParseFailure::Kind::notWellFormed, std::move(reason)};
    }
    return std::nullopt;
}

} // namespace qm
