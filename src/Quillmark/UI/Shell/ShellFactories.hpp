#pragma once

#include "Quillmark/UI/Coordinator/SheetFactory.hpp"
#include "Quillmark/UI/Shell/ScreenFactory.hpp"

namespace qm {

/// The screens and sheets the app is built with. This is where an area plugs in when it lands: replace the
/// stub's line with one that builds the area's own screen (and link the area in Shell's CMakeLists.txt).
ScreenFactory defaultScreenFactory();
SheetFactory defaultSheetFactory();

} // namespace qm
