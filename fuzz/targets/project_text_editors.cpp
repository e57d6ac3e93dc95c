// The text editors of a user's project files on any text: an Info.plist, an entitlements file, an .xcconfig file
// and a project.pbxproj, each edited in place. Fields: the text, a key, a value.
#include "FuzzInput.hpp"
#include "Platform/Core/Error.hpp"
#include "ProjectIntegration/EntitlementsEditor.hpp"
#include "ProjectIntegration/InfoPlistEditor.hpp"
#include "ProjectIntegration/LineDiff.hpp"
#include "ProjectIntegration/PBXProjEditor.hpp"
#include "ProjectIntegration/PlistOutline.hpp"
#include "ProjectIntegration/Xcconfig.hpp"

// Runs each editor on the same input and ignores the results, so what counts is that no edit
// crashes or lets an unexpected exception out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto fields = qm::fuzz::fields(qm::fuzz::text(data, size));
    // Missing fields become empty strings and extra ones are dropped, so the three references
    // below have something to bind to.
    fields.resize(3);
    const std::string& text = fields[0];
    const std::string& key = fields[1];
    const std::string& value = fields[2];

    (void)qm::PlistOutline::parse(text);
    // The boolean is set under the key just written as a string, so the second edit works on the
    // first one's output.
    const auto edited = qm::InfoPlistEditor::setBool(qm::InfoPlistEditor::setString(text, key, value), key, true);
    (void)qm::EntitlementsEditor::addArrayItems(edited, key, {value, key});
    (void)qm::Xcconfig::setValue(text, key, value);
    (void)qm::Xcconfig::value(text, key);
    (void)qm::Xcconfig::includedFile(text);
    // Only the input's length is bounded: 4095 bytes are diffed, 4096 are not.
    if (text.size() < 4096)
        (void)qm::LineDiff::unifiedDiff(text, edited, "f");

    qm::PBXProjEditor editor(text);
    // An empty key becomes "A", so the edits below get a non-empty object id.
    const std::string id = key.empty() ? std::string("A") : key;
    // Each edit has its own try, so one that throws qm::Error doesn't keep the later ones from
    // running on the same editor.
    try {
        editor.setBuildSetting(id, value, qm::PBXValue::string(value));
    } catch (const qm::Error&) {
    }
    try {
        editor.appendToList(id, "files", value);
    } catch (const qm::Error&) {
    }
    try {
        editor.setNestedValue(id, "requirement", "kind", value);
    } catch (const qm::Error&) {
    }
    try {
        editor.insertObject({"\t\t" + id + " = {isa = PBXBuildFile; };"}, id, "PBXBuildFile");
    } catch (const qm::Error&) {
    }
    (void)editor.text();
    return 0;
}
