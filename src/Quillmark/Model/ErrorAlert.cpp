/*
 * Turns an exception into the text a user reads and hands it to the presenter as an alert. Both
 * ways of presenting go through the message functions, and the one for an exception_ptr rethrows
 * it to reach the one that looks at the type.
 */
#include "Quillmark/Model/ErrorAlert.hpp"

#include "Platform/Core/Error.hpp"

#include <system_error>

namespace qm {

std::string userFacingMessage(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->message();
    // A system error's own what() carries the operation and paths; the user reads the system's description.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        auto description = system->code().message();
        if (!description.empty())
            return description;
    }
    std::string text = error.what();
    return text.empty() ? ErrorAlert::title : text;
}

std::string userFacingMessage(const std::exception_ptr& error) {
    // Rethrowing is the standard way to get at the exception behind the pointer. A null pointer,
    // or a thrown value that isn't a std::exception, ends at the general title.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userFacingMessage(e);
    } catch (...) {
    }
    return ErrorAlert::title;
}

void presentError(ErrorAlertPresenter& presenter, const std::exception& error) {
    presenter.present(ErrorAlert{.informativeText = userFacingMessage(error)});
}

void presentError(ErrorAlertPresenter& presenter, const std::exception_ptr& error) {
    presenter.present(ErrorAlert{.informativeText = userFacingMessage(error)});
}

} // namespace qm
