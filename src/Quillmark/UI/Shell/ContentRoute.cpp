/*
 * Decides which screen the content area shows. One overload gathers the inputs from the model, and
 * the other applies the rules to plain values, so the rules themselves need no model.
 */
#include "Quillmark/UI/Shell/ContentRoute.hpp"

#include "Quillmark/Model/AppModel.hpp"

namespace qm {

ContentRoute chooseRoute(const RouteInputs& inputs) {
    if (!inputs.isLoaded)
        return ContentRoute::loading();
    if (inputs.showsWelcomeTour)
        return ContentRoute::welcomeTour();
    if (!inputs.selectedProject)
        return inputs.hasProjects ? ContentRoute::loading() : ContentRoute::welcome();
    if (!inputs.selectedHistoryRead)
        return ContentRoute::loading();
    const Uuid& project = *inputs.selectedProject;
    switch (inputs.screen.kind) {
    case ProjectScreen::Kind::upload:
        // The id must be set for an upload screen, as the feed must be for a feed upload; neither
        // is checked here.
        return ContentRoute::upload(project, *inputs.screen.id);
    case ProjectScreen::Kind::feedUpload:
        return ContentRoute::feedUpload(project, *inputs.screen.feed);
    case ProjectScreen::Kind::progress:
        if (inputs.screenJobKnown)
            return ContentRoute::progress(project, *inputs.screen.id);
        return ContentRoute::home(project);
    case ProjectScreen::Kind::home:
        break;
    }
    return ContentRoute::home(project);
}

ContentRoute chooseRoute(const AppModel& model) {
    RouteInputs inputs;
    inputs.isLoaded = model.isLoaded.get();
    // Stops reading once the route is settled, so an observation pass watches only the values that
    // decided it.
    if (!inputs.isLoaded)
        return chooseRoute(inputs);
    inputs.showsWelcomeTour = model.showsWelcomeTour.get();
    if (inputs.showsWelcomeTour)
        return chooseRoute(inputs);
    inputs.hasProjects = model.projects.read([](const auto& all) { return !all.empty(); });
    // A selection the model doesn't have counts as none: with other projects present, the route is
    // then loading, not welcome.
    if (const auto selected = model.selectedProjectID.get(); selected && model.project(*selected)) {
        inputs.selectedProject = selected;
        inputs.selectedHistoryRead = model.isHistoryRead(*selected);
        inputs.screen = model.screen(*selected);
        if (const auto job = inputs.screen.jobID())
            inputs.screenJobKnown = model.jobs.read([&](const auto& all) { return all.contains(*job); });
    }
    return chooseRoute(inputs);
}

} // namespace qm
