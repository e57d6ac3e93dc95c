#pragma once

#include "Quillmark/Model/ErrorAlert.hpp"

#include <vector>

namespace qm::fakes {

/// Records the error alerts the model asked for, in order.
class RecordingErrorAlerts final : public ErrorAlertPresenter {
public:
    void present(const ErrorAlert& alert) override { alerts.push_back(alert); }

    std::vector<ErrorAlert> alerts;
};

} // namespace qm::fakes
