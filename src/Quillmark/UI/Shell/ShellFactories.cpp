#include "Quillmark/UI/Shell/ShellFactories.hpp"

#include "Quillmark/UI/Shell/StubScreens.hpp"
#include "Quillmark/UI/Sidebar/SidebarViewController.hpp"

namespace qm {

ScreenFactory defaultScreenFactory() {
    ScreenFactory screens;
    screens.sidebar = [](const ScreenContext& context) { return std::make_unique<SidebarViewController>(context); };
    screens.home = stubs::home;
    screens.progress = stubs::progress;
    screens.upload = stubs::upload;
    screens.feedUpload = stubs::feedUpload;
    screens.welcome = stubs::welcome;
    screens.welcomeTour = stubs::welcomeTour;
    return screens;
}

SheetFactory defaultSheetFactory() {
    SheetFactory sheets;
    sheets.appSettings = stubs::appSettingsSheet;
    sheets.history = stubs::historySheet;
    return sheets;
}

} // namespace qm
