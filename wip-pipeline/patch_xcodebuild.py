import re,sys
p='/work/wt/pipeline/tools/standins/xcodebuild.cpp'
s=open(p).read()
def rep(a,b,count=1):
    global s
    assert a in s, a[:60]
    s=s.replace(a,b,count)
rep('#include "support/XcodeStandin.hpp"\n', '#include "support/XcodeStandin.hpp"\n#include "xcodebuild/BuildActions.hpp"\n')
rep('''    std::optional<fs::path> derivedDataPath;
    std::map<std::string, std::string> overrides;
};''','''    std::optional<fs::path> derivedDataPath;
    std::map<std::string, std::string> overrides;
    std::optional<fs::path> archivePath;
    std::optional<fs::path> resultBundlePath;
    std::optional<fs::path> exportPath;
    std::optional<fs::path> exportOptionsPlist;
};''')
rep('''"[-configuration <name>] [-destination <specifier>] [-derivedDataPath <path>] [<setting>=<value>]...\\n";''',
'''"[-configuration <name>] [-destination <specifier>] [-derivedDataPath <path>] [<setting>=<value>]...\\n"
                 "       xcodebuild archive|build [-project <name> | -workspace <name>] -scheme <name> "
                 "[-configuration <name>] [-archivePath <path>] [-resultBundlePath <path>] "
                 "[-derivedDataPath <path>] [<setting>=<value>]...\\n"
                 "       xcodebuild -exportArchive -archivePath <path> -exportPath <path> -exportOptionsPlist <path>\\n";''')
rep('''        if (a == "-version" || a == "-checkFirstLaunchStatus" || a == "-list" || a == "-showBuildSettings") {''',
'''        if (a == "-version" || a == "-checkFirstLaunchStatus" || a == "-list" || a == "-showBuildSettings" ||
            a == "archive" || a == "build" || a == "-exportArchive") {''')
rep('''        } else if (a == "-json") {
            args.json = true;''','''        } else if (a == "-json") {
            args.json = true;
        } else if (a == "-allowProvisioningUpdates" || a == "-quiet") {
            // Accepted as Xcode accepts them; nothing to provision here.
        } else if (a == "-archivePath" || a == "-resultBundlePath" || a == "-exportPath" ||
                   a == "-exportOptionsPlist") {
            const auto v = value(a.c_str());
            if (!v)
                return usage("Option '" + a + "' requires an argument.");
            (a == "-archivePath"        ? args.archivePath
             : a == "-resultBundlePath" ? args.resultBundlePath
             : a == "-exportPath"       ? args.exportPath
                                        : args.exportOptionsPlist) = absolutePath(*v);''')
rep('''    if (args.project && args.workspace)
        return usage("Cannot specify both a project and a workspace.");''','''    if (args.action == "-exportArchive") {
        if (!args.archivePath || !args.exportPath || !args.exportOptionsPlist)
            return usage("-exportArchive requires -archivePath, -exportPath and -exportOptionsPlist.");
        return qm::standins::exportArchive(*args.archivePath, *args.exportPath, *args.exportOptionsPlist);
    }
    if ((args.action == "archive" || args.action == "build") && !args.scheme)
        return fail("The " + args.action + " action requires that a scheme is specified with -scheme.",
                    usageExitCode);

    if (args.project && args.workspace)
        return usage("Cannot specify both a project and a workspace.");''')
rep('''    if (args.action == "-list")
        return list(*container, args.json);''','''    if (args.action == "-list")
        return list(*container, args.json);
    if (args.action == "archive" || args.action == "build") {
        qm::standins::BuildRequest request{args.action == "archive", *container, *args.scheme, args.configuration,
                                           args.derivedDataPath, args.archivePath, args.resultBundlePath,
                                           args.overrides, processEnvironment()};
        try {
            return qm::standins::runBuild(request);
        } catch (const qm::PBXProjError&) {
            return unreadableProject(container->projects().empty() ? container->path() : container->projects().front());
        }
    }''')
open(p,'w').write(s)
p='/work/wt/pipeline/tools/standins/CMakeLists.txt'
s=open(p).read()
rep('target_link_libraries(standin_xcodebuild PRIVATE qm_project_integration)','''target_link_libraries(standin_xcodebuild PRIVATE qm_project_integration)
# archive, build and -exportArchive make and sign real bundles; export finds Developer ID certificates as codesign does.
target_sources(standin_xcodebuild PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/xcodebuild/BuildActions.cpp)
target_link_libraries(standin_xcodebuild PRIVATE qm_build_engine qm_paths)''')
open(p,'w').write(s)
print("patched")
