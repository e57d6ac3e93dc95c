#pragma once

#include <exception>
#include <string>

namespace qm {

/// A warning alert for a failed action that has no place of its own on screen.
struct ErrorAlert {
    static constexpr const char* title = "Something went wrong";

    std::string messageText = title;
    std::string informativeText;
    bool operator==(const ErrorAlert&) const = default;
};

/// Shows error alerts; the user interface implements it (as a sheet on the key or main window, or on its own
/// when no window is open). Main thread only; never fails.
class ErrorAlertPresenter {
public:
    virtual ~ErrorAlertPresenter() = default;
    virtual void present(const ErrorAlert& alert) = 0;

protected:
    ErrorAlertPresenter() = default;
    ErrorAlertPresenter(const ErrorAlertPresenter&) = default;
    ErrorAlertPresenter& operator=(const ErrorAlertPresenter&) = default;
};

/// The text the user reads for an error: our own errors' sentences as they are, a system or file error's
/// description from the system, any other error's own text, and "Something went wrong" when there is none.
std::string userFacingMessage(const std::exception& error);
std::string userFacingMessage(const std::exception_ptr& error);

/// Shows "Something went wrong" with the error's text for the user.
void presentError(ErrorAlertPresenter& presenter, const std::exception& error);
void presentError(ErrorAlertPresenter& presenter, const std::exception_ptr& error);

} // namespace qm
