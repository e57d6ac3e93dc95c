#pragma once

// How a line of text reads on screen, by ICU's implementation of the Unicode bidirectional algorithm: the
// paragraph takes the direction of its first strong letter outside isolates, as a label's does.
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

namespace qm::testing {

/// `logical` in the order it is drawn from left to right, direction controls left out.
inline std::string visualOrder(const std::string& logical) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(logical);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    ubidi_setPara(bidi.get(), text.getBuffer(), text.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
    icu::UnicodeString drawn;
    const int32_t capacity = text.length() * 2 + 1;
    const int32_t length = ubidi_writeReordered(bidi.get(), drawn.getBuffer(capacity), capacity,
                                                UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
    drawn.releaseBuffer(U_SUCCESS(status) ? length : 0);
    std::string out;
    drawn.toUTF8String(out);
    return U_SUCCESS(status) ? out : "(bidi failed)";
}

/// The lines of a text: each is a paragraph of its own, laid out on its own.
inline std::vector<std::string> paragraphsOf(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start = end + 1))
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

/// What a sentence that embeds `name` must look like on screen: the sentence as made with a plain stand-in name
/// (`sentenceWithStandIn`, which reads the same in either order), with the stand-in replaced by `name` as it reads
/// on its own.
inline std::string expectedOrder(std::string sentenceWithStandIn, const std::string& standIn, const std::string& name) {
    const std::string alone = visualOrder(name);
    for (auto at = sentenceWithStandIn.find(standIn); at != std::string::npos;
         at = sentenceWithStandIn.find(standIn, at + alone.size()))
        sentenceWithStandIn.replace(at, standIn.size(), alone);
    return sentenceWithStandIn;
}

} // namespace qm::testing
