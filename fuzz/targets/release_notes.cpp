// Release notes typed or pasted by the user, read as Markdown for the update-window preview: the renderer must
// never crash, keep the notes it can't read as they are, and hand the view only well-formed UTF-8 otherwise.
#include "FuzzInput.hpp"
#include "Platform/Text/Text.hpp"
#include "Quillmark/ReleaseScreens/ReleaseNotesRenderer.hpp"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view notes = qm::fuzz::text(data, size);
    const qm::RenderedNotes rendered = qm::renderReleaseNotes(notes, qm::NotesFormat::markdown, 12);
    if (rendered.plain) {
        if (rendered.text() != notes)
            fail("notes shown plain were changed");
        if (qm::text::isValidUtf8(notes))
            fail("readable notes were shown plain");
    } else {
        for (const qm::NotesLine& line : rendered.lines) {
            if (!qm::text::isValidUtf8(line.text()))
                fail("a rendered line isn't UTF-8");
            if (line.style.headIndent < 0 || line.style.firstLineHeadIndent < 0)
                fail("a line is indented to the left");
        }
    }
    if (qm::renderReleaseNotes(notes, qm::NotesFormat::plainText, 12).text() != notes)
        fail("plain-text notes were changed");
    return 0;
}
