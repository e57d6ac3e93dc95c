/*
 * Awaits a task and, once it has failed, hands the exception to the model instead of passing it
 * on.
 */
#include "Quillmark/UI/Connect/SheetTasks.hpp"

#include "Quillmark/Model/AppModel.hpp"

namespace qm::connect {

Task<void> showingErrors(AppModel& model, Task<void> work) {
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        model.presentError(failure);
}

} // namespace qm::connect
