#pragma once

#include "Quillmark/UI/Presentation/DialogService.hpp"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::fakes {

/// Records every alert and panel a screen asks for, in order, and answers them the way a test scripts it: each
/// request takes the next scripted answer of its kind; with none scripted it stays pending until the test answers
/// it (answer(), answerPanel()). Answers are given from the test, never from inside the call, as the real service
/// does.
class RecordingDialogService final : public DialogService {
public:
    struct Alert {
        AlertRequest request;
        QPointer<QWidget> window;
        bool hadWindow = false;
        std::function<void(AlertAnswer)> onAnswer;
        bool answered = false;
    };
    struct OpenPanel {
        OpenPanelRequest request;
        QPointer<QWidget> window;
        bool hadWindow = false;
        std::function<void(std::optional<std::filesystem::path>)> onAnswer;
        bool answered = false;
    };
    struct SavePanel {
        SavePanelRequest request;
        QPointer<QWidget> window;
        bool hadWindow = false;
        std::function<void(std::optional<std::filesystem::path>)> onAnswer;
        bool answered = false;
    };

    void alert(const AlertRequest& request, QWidget* window, std::function<void(AlertAnswer)> onAnswer) override {
        alerts.push_back(Alert{request, window, window != nullptr, std::move(onAnswer)});
        if (!scriptedAlerts.empty()) {
            auto answer = scriptedAlerts.front();
            scriptedAlerts.pop_front();
            answerAlert(alerts.size() - 1, answer);
        }
    }

    void openPanel(const OpenPanelRequest& request, QWidget* window,
                   std::function<void(std::optional<std::filesystem::path>)> onAnswer) override {
        openPanels.push_back(OpenPanel{request, window, window != nullptr, std::move(onAnswer)});
        if (!scriptedOpenPanels.empty()) {
            auto answer = scriptedOpenPanels.front();
            scriptedOpenPanels.pop_front();
            answerOpenPanel(openPanels.size() - 1, answer);
        }
    }

    void savePanel(const SavePanelRequest& request, QWidget* window,
                   std::function<void(std::optional<std::filesystem::path>)> onAnswer) override {
        savePanels.push_back(SavePanel{request, window, window != nullptr, std::move(onAnswer)});
        if (!scriptedSavePanels.empty()) {
            auto answer = scriptedSavePanels.front();
            scriptedSavePanels.pop_front();
            answerSavePanel(savePanels.size() - 1, answer);
        }
    }

    /// Answers alert `index` (its continuation runs now).
    void answerAlert(std::size_t index, AlertAnswer answer) {
        auto& alert = alerts.at(index);
        if (alert.answered)
            return;
        alert.answered = true;
        if (alert.onAnswer)
            alert.onAnswer(std::move(answer));
    }
    /// Presses button `button` of the latest alert.
    void pressButton(std::size_t button) {
        AlertAnswer answer;
        answer.button = button;
        answerAlert(alerts.size() - 1, answer);
    }
    void answerOpenPanel(std::size_t index, std::optional<std::filesystem::path> chosen) {
        auto& panel = openPanels.at(index);
        if (panel.answered)
            return;
        panel.answered = true;
        if (panel.onAnswer)
            panel.onAnswer(std::move(chosen));
    }
    void answerSavePanel(std::size_t index, std::optional<std::filesystem::path> chosen) {
        auto& panel = savePanels.at(index);
        if (panel.answered)
            return;
        panel.answered = true;
        if (panel.onAnswer)
            panel.onAnswer(std::move(chosen));
    }

    /// The headlines of every alert so far, in order.
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        for (const auto& alert : alerts)
            titles.push_back(alert.request.messageText);
        return titles;
    }

    std::vector<Alert> alerts;
    std::vector<OpenPanel> openPanels;
    std::vector<SavePanel> savePanels;
    /// Answers given at once to the next requests of each kind, in order.
    std::deque<AlertAnswer> scriptedAlerts;
    std::deque<std::optional<std::filesystem::path>> scriptedOpenPanels;
    std::deque<std::optional<std::filesystem::path>> scriptedSavePanels;
};

} // namespace qm::fakes
