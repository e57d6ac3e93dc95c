#pragma once

#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Concurrency/MainQueue.hpp"
#include "Quillmark/Model/AppModel.hpp"
#include "Quillmark/UI/Desktop/Scheduler.hpp"
#include "Quillmark/UI/Desktop/Workspace.hpp"
#include "Quillmark/UI/Presentation/Coordinating.hpp"
#include "Quillmark/UI/Presentation/DialogService.hpp"

namespace qm {

/// What every screen and sheet is built with: the model it shows and changes, the coordinator it asks to present
/// anything, the dialogs and desktop services it may use directly, the main queue its observation loop re-runs
/// on, the clock for what it measures, and the scheduler for short visual states. Everything referred to lives
/// for the whole run (in tests: the test's fixture). A cheap value: pass it by value or const reference.
struct ScreenContext {
    AppModel& model;
    Coordinating& coordinator;
    DialogService& dialogs;
    Workspace& workspace;
    MainQueue& mainQueue;
    Clock& clock;
    Scheduler& scheduler;
};

} // namespace qm
