/*
 * Builds the text of an Xcode project file from a few options, so tests can have very large
 * projects, several targets, Windows line ends or groups that form a cycle. It first draws the IDs
 * of all objects, because the sections refer to each other in both directions, and then writes the
 * sections one after another into a single string. Small local functions write the repeated object
 * forms. The same options give the same text, since the IDs come from a counter. Line ends are
 * converted at the very end.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qm::fakes {

/// Shapes of project files that are too large or too odd to keep as sample files.
struct GeneratedProjectOptions {
    // Written without quotes as target name and path, so it has to be a plain word without spaces
    // or punctuation.
    std::string name = "Generated";
    int sourceFiles = 20;   ///< Swift files, fifty to a group
    int appTargets = 1;     ///< app targets named name, name + "2", …; all compile the same sources
    bool crlf = false;      ///< Windows line ends throughout
    bool cyclicGroups = false; ///< two groups that list each other (a hand-edited file)
};

/// A project file in the form Xcode writes: sections in isa order, 24-hex IDs, tabs, comments after IDs.
inline std::string generatedProjectText(const GeneratedProjectOptions& options) {
    // Counts the IDs drawn so far. It starts anew with each call, so IDs are unique within one
    // text but repeat between texts.
    int next = 0;
    auto newID = [&next] {
        // Four fixed characters and twenty hex digits make 24, and one more byte holds the end of
        // the string. The 26th ID ends in 1A.
        char buffer[25];
        std::snprintf(buffer, sizeof buffer, "5EA1%020X", ++next);
        return std::string(buffer);
    };
    // The first ID is the file reference that groups list; the second is the build file that
    // points to it and that the sources phases list.
    struct File {
        std::string ref, build, name;
    };
    std::vector<File> files;
    for (int i = 0; i < options.sourceFiles; ++i) {
        // Every hundredth name needs quotes and escapes.
        std::string name = i % 100 == 7 ? "R\\U00e9sum\\U00e9 \\\"draft\\\" " + std::to_string(i) + ".swift"
                                        : "Source" + std::to_string(i) + ".swift";
        // Braced initialisers are evaluated from left to right, so the first file gets ID 1 as
        // reference and ID 2 as build file. The order of these calls decides the IDs in the text.
        files.push_back({newID(), newID(), name});
    }
    // Names with special characters already hold their escapes, so only the outer quotes are added
    // here. Escaping again would double the backslashes. The space is a sufficient sign, because
    // each generated name with escapes also contains one.
    auto quoted = [](const std::string& name) {
        return name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
    };
    std::vector<std::string> groups;
    // Rounds up: 50 files give one group, 51 give two, and none give no group.
    for (std::size_t g = 0; g * 50 < files.size(); ++g)
        groups.push_back(newID());
    const std::string mainGroup = newID(), productsGroup = newID(), sourcesGroup = newID();
    // Drawn even when no cycle is wanted, so turning cyclicGroups on doesn't shift the IDs that
    // follow.
    const std::string cycleA = newID(), cycleB = newID();
    const std::string project = newID(), projectList = newID(), projectDebug = newID(), projectRelease = newID();
    // Besides the target's own ID these are the IDs of its product file, sources phase,
    // configuration list and two configurations, each defined in a different section.
    struct Target {
        std::string id, name, product, sources, list, debug, release;
    };
    std::vector<Target> targets;
    for (int t = 0; t < options.appTargets; ++t) {
        // The first target has the bare name and the numbering starts at 2: Generated, Generated2,
        // Generated3.
        const std::string name = options.name + (t == 0 ? "" : std::to_string(t + 1));
        targets.push_back({newID(), name, newID(), newID(), newID(), newID(), newID()});
    }

    std::string out;
    // A size estimate that saves copying while the text grows; 20 files reserve 13392 bytes. A
    // longer text still works. The cast comes first so that the product is not computed as int.
    out.reserve(static_cast<std::size_t>(options.sourceFiles) * 260 + 8192);
    auto line = [&out](const std::string& text) { out += text + "\n"; };
    line("// !$*UTF8*$!");
    line("{");
    line("\tarchiveVersion = 1;");
    line("\tclasses = {");
    line("\t};");
    line("\tobjectVersion = 56;");
    line("\tobjects = {");
    line("");
    line("/* Begin PBXBuildFile section */");
    for (const auto& f : files)
        line("\t\t" + f.build + " /* " + f.name + " in Sources */ = {isa = PBXBuildFile; fileRef = " + f.ref + " /* " +
             f.name + " */; };");
    line("/* End PBXBuildFile section */");
    line("");
    line("/* Begin PBXFileReference section */");
    for (const auto& f : files)
        line("\t\t" + f.ref + " /* " + f.name + " */ = {isa = PBXFileReference; lastKnownFileType = sourcecode.swift; "
             "path = " + quoted(f.name) + "; sourceTree = \"<group>\"; };");
    for (const auto& t : targets)
        line("\t\t" + t.product + " /* " + t.name + ".app */ = {isa = PBXFileReference; explicitFileType = "
             "wrapper.application; includeInIndex = 0; path = " + t.name + ".app; sourceTree = BUILT_PRODUCTS_DIR; };");
    line("/* End PBXFileReference section */");
    line("");
    line("/* Begin PBXGroup section */");
    // Children are passed as finished entries, an ID with its comment, and written as they are. An
    // empty comment or path leaves that part out; a group without a path adds no folder to the
    // paths of its files.
    auto group = [&](const std::string& id, const std::string& comment, const std::vector<std::string>& children,
                     const std::string& path) {
        line("\t\t" + id + (comment.empty() ? "" : " /* " + comment + " */") + " = {");
        line("\t\t\tisa = PBXGroup;");
        line("\t\t\tchildren = (");
        for (const auto& c : children)
            line("\t\t\t\t" + c + ",");
        line("\t\t\t);");
        if (!path.empty())
            line("\t\t\tpath = " + path + ";");
        line("\t\t\tsourceTree = \"<group>\";");
        line("\t\t};");
    };
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<std::string> children;
        // Group 0 takes files 0 to 49 and group 1 starts at 50. The check against the list's size
        // comes first and ends a last group that isn't full.
        for (std::size_t i = g * 50; i < files.size() && i < g * 50 + 50; ++i)
            children.push_back(files[i].ref + " /* " + files[i].name + " */");
        group(groups[g], "Part" + std::to_string(g), children, "Part" + std::to_string(g));
    }
    std::vector<std::string> mainChildren{sourcesGroup + " /* Sources */", productsGroup + " /* Products */"};
    // Hangs the cycle from the main group; otherwise a reader that walks down from there would not
    // meet it.
    if (options.cyclicGroups)
        mainChildren.push_back(cycleA + " /* Loop */");
    group(mainGroup, "", mainChildren, "");
    if (options.cyclicGroups) {
        // Loop lists Back and Back lists Loop, so a reader that follows children without
        // remembering where it has been would not come to an end.
        group(cycleA, "Loop", {cycleB + " /* Back */"}, "Loop");
        group(cycleB, "Back", {cycleA + " /* Loop */"}, "Back");
    }
    std::vector<std::string> products;
    for (const auto& t : targets)
        products.push_back(t.product + " /* " + t.name + ".app */");
    group(productsGroup, "Products", products, "");
    std::vector<std::string> parts;
    for (std::size_t g = 0; g < groups.size(); ++g)
        parts.push_back(groups[g] + " /* Part" + std::to_string(g) + " */");
    // With both paths set, the first file resolves to Sources/Part0/Source0.swift.
    group(sourcesGroup, "Sources", parts, "Sources");
    line("/* End PBXGroup section */");
    line("");
    line("/* Begin PBXNativeTarget section */");
    for (const auto& t : targets) {
        line("\t\t" + t.id + " /* " + t.name + " */ = {");
        line("\t\t\tisa = PBXNativeTarget;");
        // The IDs named in this object are defined in other sections: the list and the sources
        // phase further down, the product among the file references above.
        line("\t\t\tbuildConfigurationList = " + t.list + " /* Build configuration list for PBXNativeTarget \"" +
             t.name + "\" */;");
        line("\t\t\tbuildPhases = (");
        line("\t\t\t\t" + t.sources + " /* Sources */,");
        line("\t\t\t);");
        line("\t\t\tbuildRules = (");
        line("\t\t\t);");
        line("\t\t\tdependencies = (");
        line("\t\t\t);");
        line("\t\t\tname = " + t.name + ";");
        line("\t\t\tproductName = " + t.name + ";");
        line("\t\t\tproductReference = " + t.product + " /* " + t.name + ".app */;");
        line("\t\t\tproductType = \"com.apple.product-type.application\";");
        line("\t\t};");
    }
    line("/* End PBXNativeTarget section */");
    line("");
    line("/* Begin PBXProject section */");
    line("\t\t" + project + " /* Project object */ = {");
    line("\t\t\tisa = PBXProject;");
    line("\t\t\tbuildConfigurationList = " + projectList + " /* Build configuration list for PBXProject \"" +
         options.name + "\" */;");
    line("\t\t\tdevelopmentRegion = en;");
    // The entry point to the group tree. This group has neither name nor path, so its comment is
    // left out here as well as in its definition.
    line("\t\t\tmainGroup = " + mainGroup + ";");
    line("\t\t\tproductRefGroup = " + productsGroup + " /* Products */;");
    line("\t\t\tprojectDirPath = \"\";");
    line("\t\t\tprojectRoot = \"\";");
    line("\t\t\ttargets = (");
    for (const auto& t : targets)
        line("\t\t\t\t" + t.id + " /* " + t.name + " */,");
    line("\t\t\t);");
    line("\t\t};");
    line("/* End PBXProject section */");
    line("");
    line("/* Begin PBXSourcesBuildPhase section */");
    // Each target has a phase of its own, but all phases list the same build file IDs: 20 files
    // and 3 targets give 60 entries here and still 20 build file objects.
    for (const auto& t : targets) {
        line("\t\t" + t.sources + " /* Sources */ = {");
        line("\t\t\tisa = PBXSourcesBuildPhase;");
        line("\t\t\tbuildActionMask = 2147483647;");
        line("\t\t\tfiles = (");
        for (const auto& f : files)
            line("\t\t\t\t" + f.build + " /* " + f.name + " in Sources */,");
        line("\t\t\t);");
        line("\t\t\trunOnlyForDeploymentPostprocessing = 0;");
        line("\t\t};");
    }
    line("/* End PBXSourcesBuildPhase section */");
    line("");
    line("/* Begin XCBuildConfiguration section */");
    // Settings are passed as "KEY = value" without the semicolon, which is added here.
    auto configuration = [&](const std::string& id, const std::string& name, const std::vector<std::string>& settings) {
        line("\t\t" + id + " /* " + name + " */ = {");
        line("\t\t\tisa = XCBuildConfiguration;");
        line("\t\t\tbuildSettings = {");
        for (const auto& s : settings)
            line("\t\t\t\t" + s + ";");
        line("\t\t\t};");
        line("\t\t\tname = " + name + ";");
        line("\t\t};");
    };
    // The deployment target and SDK are set only at project level; the target configurations below
    // don't repeat them and so inherit them.
    configuration(projectDebug, "Debug", {"MACOSX_DEPLOYMENT_TARGET = 14.0", "SDKROOT = macosx", "ONLY_ACTIVE_ARCH = YES"});
    configuration(projectRelease, "Release", {"MACOSX_DEPLOYMENT_TARGET = 14.0", "SDKROOT = macosx"});
    // A target's Debug and Release differ only in ID and name. The bundle identifier contains the
    // target's name, so two targets don't share one. The search path setting is a list over
    // several lines and brings its own line breaks and tabs, matched to the indentation used here.
    for (const auto& t : targets)
        for (const auto& [id, name] : {std::pair{t.debug, "Debug"}, std::pair{t.release, "Release"}})
            configuration(id, name,
                          {"CODE_SIGN_STYLE = Automatic", "ENABLE_HARDENED_RUNTIME = YES", "GENERATE_INFOPLIST_FILE = YES",
                           "MARKETING_VERSION = 1.0", "CURRENT_PROJECT_VERSION = 1",
                           "PRODUCT_BUNDLE_IDENTIFIER = com.example." + t.name, "PRODUCT_NAME = \"$(TARGET_NAME)\"",
                           "LD_RUNPATH_SEARCH_PATHS = (\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\t\"@executable_path/../Frameworks\",\n\t\t\t\t)"});
    line("/* End XCBuildConfiguration section */");
    line("");
    line("/* Begin XCConfigurationList section */");
    // Ties the two configurations to their owner, a target or the project. Release is the default
    // name, so it must be one of the names written by the configurations above.
    auto list = [&](const std::string& id, const std::string& comment, const std::string& debug,
                    const std::string& release) {
        line("\t\t" + id + " /* " + comment + " */ = {");
        line("\t\t\tisa = XCConfigurationList;");
        line("\t\t\tbuildConfigurations = (");
        line("\t\t\t\t" + debug + " /* Debug */,");
        line("\t\t\t\t" + release + " /* Release */,");
        line("\t\t\t);");
        line("\t\t\tdefaultConfigurationIsVisible = 0;");
        line("\t\t\tdefaultConfigurationName = Release;");
        line("\t\t};");
    };
    for (const auto& t : targets)
        list(t.list, "Build configuration list for PBXNativeTarget \"" + t.name + "\"", t.debug, t.release);
    list(projectList, "Build configuration list for PBXProject \"" + options.name + "\"", projectDebug, projectRelease);
    line("/* End XCConfigurationList section */");
    line("\t};");
    // Readers start from this ID, which has to be that of the project object; it leads to the
    // targets and the main group.
    line("\trootObject = " + project + " /* Project object */;");
    line("}");
    // Converted in one pass over the finished text, so line breaks inside multi-line settings
    // change too and the writing code above needs only one kind of line end.
    if (!options.crlf)
        return out;
    std::string crlf;
    // Leaves room for one extra character per twenty, an estimate for one carriage return per
    // line; the string grows if lines are shorter on average.
    crlf.reserve(out.size() + out.size() / 20);
    for (char c : out) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

} // namespace qm::fakes
