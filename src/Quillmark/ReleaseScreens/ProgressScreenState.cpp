/*
 * Turns one release job, the app's name and a clock value into the strings, flags and button lists
 * of a progress screen. The functions keep no state and leave the job unchanged, so a caller runs
 * them again for a fresh picture. ProgressScreenState::make joins the job's progress figures with
 * progressHeadline, then lets a problem that waits on the user override parts of the result. The
 * log panel is built apart from that, by stageRows and progressDetailsText. The cancel button's
 * title and cancelConfirmation both ask discardsRelease, which keeps button and dialog on the same
 * wording.
 */
#include "Quillmark/ReleaseScreens/ProgressScreenState.hpp"

#include "Platform/Json/Json.hpp"
#include "Platform/Text/Sentence.hpp"

#include <chrono>

namespace qm::screens {

namespace {

std::string rawValue(JobStage stage) {
    return std::string(json::rawValue(stage));
}

// The result is signed: it is negative when `to` lies before `from`. Both users clamp it,
// progressHeadline for its countdown and stageDurationText for the stage times.
double secondsBetween(Timestamp from, Timestamp to) {
    return std::chrono::duration<double>(to - from).count();
}

/// Apple has given its verdict on the job's build: it rejected it, or approved it and the job went on from there.
bool appleAnswered(const ReleaseJob& job) {
    // A recorded finish of the wait counts as an answer whatever stage the job stands at now.
    if (job.stage == JobStage::notarizationRejected || job.stageFinishedAt.contains(JobStage::waitingForApple))
        return true;
    // `failed` doesn't tell how far the job got, so the stage it would resume at is tested
    // instead; without one, `failed` itself is.
    const JobStage reached = job.stage == JobStage::failed ? job.resumeStage.value_or(job.stage) : job.stage;
    // This relies on the declaration order of JobStage: a stage placed between stapling and
    // completed counts as answered by Apple.
    return reached >= JobStage::stapling && reached <= JobStage::completed;
}

} // namespace

ProgressHeadline progressHeadline(const ReleaseJob& job, const std::string& appName, Timestamp clock) {
    const std::string& app = appName;
    const std::string& version = job.version;
    // The isRetrying test has to come before std::get, which throws when the variant holds another
    // alternative.
    if (job.overlay && job.overlay->isRetrying()) {
        const auto& retrying = std::get<JobOverlay::Retrying>(job.overlay->value);
        // An attempt 4.6 seconds away reads "5s". One that is already due gives a negative number,
        // which the next step raises to 0.
        std::int64_t seconds = roundHalfAwayFromZero(secondsBetween(clock, retrying.nextAttempt));
        if (seconds < 1)
            seconds = 0;
        return {"Waiting to reach Apple", "Quillmark can't reach Apple right now. It tries again in " +
                                              std::to_string(seconds) + "s \u2014 nothing needs you."};
    }
    using S = JobStage;
    switch (job.stage) {
    case S::preparing:
    case S::updatingProject:
        return {text::sentence("Getting {} {} ready", app, version),
                "Checking the project, your certificate, and your keys."};
    case S::archiving:
    case S::exporting:
    case S::verifyingApp:
        return {text::sentence("Building {} {}", app, version),
                "Xcode is building and signing the app. Most of the wait comes next, at Apple."};
    case S::buildFailed:
        return {text::sentence("Xcode couldn't build {} {}", app, version), "Nothing was sent to Apple."};
    case S::packaging:
    case S::submitting:
        return {text::sentence("Sending {} {} to Apple", app, version),
                "Packaging the app for Apple's notary service."};
    case S::waitingForApple:
        return {text::sentence("Apple is checking {} {}", app, version),
                "This usually takes a few minutes. You can close the window; you'll get a notification when it's "
                "done."};
    case S::stoppedWaiting:
        return {
            "Stopped waiting for Apple",
            text::sentence("{} {} is still at Apple. Continue waiting to pick up where you left off.", app, version)};
    case S::notarizationRejected:
        return {text::sentence("Apple didn't notarize {} {}", app, version), "Nothing was published."};
    case S::stapling:
    case S::sparkleSigning:
    case S::writingAppcast:
    case S::stagingFiles:
        return {"Signing and packaging", "Apple approved it. Signing the update and writing your feed."};
    case S::completed:
        return {text::sentence("{} {} is ready to upload", app, version),
                "Notarized and signed. Next, put three files on your host."};
    case S::failed:
        return {"A final check failed", "Nothing was released."};
    case S::discarded:
        // The empty subtitle makes ProgressScreenState::make hide the line under the title.
        return {"Release discarded", ""};
    }
    // A stage value without a case above ends here with an empty title and subtitle.
    return {};
}

bool discardsRelease(JobStage stage) {
    return isAfterSubmission(stage);
}

ProgressScreenState ProgressScreenState::make(const ReleaseJob& job, const std::string& appName, Timestamp clock,
                                              bool detailsOpen) {
    ProgressScreenState state;
    state.fraction = JobProgress::fraction(job, clock);
    state.complete = job.stage == JobStage::completed;
    // The ring follows the waiting state alone, while the card further down also needs
    // currentProblem to supply a problem.
    state.problemRing = job.isWaitingOnUser();
    // A fraction of 0.426 becomes "43 percent".
    state.ringValue = std::to_string(roundHalfAwayFromZero(state.fraction * 100)) + " percent";

    if (job.isWaitingOnUser())
        state.problem = job.currentProblem();
    // Title, subtitle, pills, both keys and the actions branch on this one flag, so it is taken
    // after `problem` has its final value.
    const bool problemShown = state.problem.has_value();

    const ProgressHeadline headline = progressHeadline(job, appName, clock);
    // With a problem card on screen the title shrinks to app and version. The headline's subtitle
    // is still stored, but marked hidden.
    state.title = problemShown ? text::sentence("{} {}", appName, job.version) : headline.title;
    state.subtitle = headline.subtitle;
    state.subtitleHidden = problemShown || headline.subtitle.empty();

    const auto steps = JobProgress::steps(job);
    // The index into `pills` is unchecked, so JobProgress::steps may return at most three entries,
    // the array's size. Each pill gets the same `stopped` flag; a job that merely stopped waiting
    // for Apple doesn't set it, even with a problem shown.
    for (std::size_t i = 0; i < steps.size(); ++i)
        state.pills[i] = {steps[i].second, problemShown && job.stage != JobStage::stoppedWaiting};

    const std::string stage = rawValue(job.stage);
    state.problemKey = problemShown ? state.problem->title + "|" + stage : "";
    // Whatever the actions or the toggle's title depend on must be part of this key, or the row
    // keeps old buttons. An open log without a problem gives the stage followed by "|false|true".
    state.actionsKey = stage + "|" + (problemShown ? "true" : "false") + "|" + (detailsOpen ? "true" : "false");
    switch (job.stage) {
    case JobStage::waitingForApple:
        // While a problem is shown, the check button is left out and the log toggle stands alone.
        if (!problemShown)
            state.actions.push_back(ProgressAction::checkNow);
        state.actions.push_back(ProgressAction::detailsToggle);
        break;
    case JobStage::stoppedWaiting:
        state.actions = {ProgressAction::continueWaiting, ProgressAction::detailsToggle};
        break;
    case JobStage::completed:
        state.actions = {ProgressAction::uploadFiles};
        break;
    default:
        state.actions = {ProgressAction::detailsToggle};
        break;
    }
    // "Log", not "Details": a problem card's own "Show Details" may sit right above it.
    state.detailsToggleTitle = detailsOpen ? "Hide Log" : "Show Log";
    // The title below is filled in even when the button is hidden.
    state.cancelHidden = isTerminal(job.stage);
    state.cancelTitle = discardsRelease(job.stage) ? "Discard Release" : "Cancel Release";
    return state;
}

std::string stageDurationText(double seconds) {
    // Rounding comes before the split into minutes, so 59.6 becomes 60 and reads "1m 0s" rather
    // than "60s". Minutes don't roll over into hours.
    std::int64_t whole = roundHalfAwayFromZero(seconds);
    if (whole < 0)
        whole = 0;
    if (whole < 60)
        return std::to_string(whole) + "s";
    return std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
}

std::vector<StageRow> stageRows(const ReleaseJob& job, Timestamp clock) {
    std::vector<StageRow> rows;
    for (const JobStage stage : allJobStages) {
        StageRow row;
        row.stage = stage;
        const auto finished = job.stageFinishedAt.find(stage);
        const bool isFinished = finished != job.stageFinishedAt.end();
        const bool isCurrent = stage == job.stage;
        // A finish time wins over being current, so a job that still stands at a finished stage
        // shows the check mark there.
        if (isFinished) {
            row.symbol = "checkmark.circle.fill";
            row.symbolTone = Tone::green;
        } else if (isCurrent) {
            row.symbol = "circle.dotted.circle";
            row.symbolTone = Tone::accent;
        } else {
            row.symbol = "circle";
            row.symbolTone = Tone::tertiary;
        }
        // A stage without a pipeline label gets an empty code, and its title then starts with the
        // two spaces.
        row.title = std::string(pipelineLabel(stage).value_or("")) + "  " + std::string(plainName(stage));
        row.titleTone = isFinished || isCurrent ? Tone::label : Tone::secondary;
        if (const auto started = job.stageStartedAt.find(stage); started != job.stageStartedAt.end()) {
            // A current stage runs up to the clock: started 65 seconds ago, it reads "1m 5s". A
            // stage that started but is neither finished nor current ends at its own start and
            // reads "0s".
            const Timestamp end = isFinished ? finished->second : isCurrent ? clock : started->second;
            row.time = stageDurationText(secondsBetween(started->second, end));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string progressDetailsText(const ReleaseJob& job, const std::vector<JobLogEntry>& liveLog, Timestamp now,
                                const DateContext& context) {
    std::vector<std::string> lines;
    if (job.simulated)
        lines.emplace_back("Apple is simulated: nothing is sent to Apple or signed with your certificate.");
    const auto line = [&](const JobLogEntry& entry) {
        lines.push_back(shortTime(entry.date, context) + "  " + entry.message);
    };
    for (const JobLogEntry& entry : job.log)
        line(entry);
    // Lines streamed but not yet stored come after the last stored one; the distant past without one.
    const Timestamp cutOff = job.log.empty() ? Timestamp::min() : job.log.back().date;
    // The comparison is strict, so that the last stored line isn't repeated from the live log.
    // With a last stored date of 10, live entries dated 9, 10 and 11 add just the one at 11.
    for (const JobLogEntry& entry : liveLog)
        if (entry.date > cutOff)
            line(entry);
    // Once the job leaves this stage the status is no longer shown, even if the job still holds
    // it.
    if (job.notaryStatus && job.stage == JobStage::waitingForApple)
        lines.push_back(shortTime(job.lastPolledAt.value_or(now), context) + "  Apple says: " + *job.notaryStatus);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

Confirmation cancelConfirmation(const ReleaseJob& job) {
    if (discardsRelease(job.stage)) {
        // This continues a sentence, hence the leading comma and no full stop; the callers below
        // add the stop.
        const std::string written = job.versionWrittenToProject ? ", and the version stays written in the project" : "";
        if (job.stage == JobStage::waitingForApple || job.stage == JobStage::stoppedWaiting) {
            return {"Discard this release?",
                    job.version + " is already at Apple; discarding stops waiting for it. Nothing is published" +
                        written + ".",
                    "Discard", "Keep Going"};
        }
        // Nothing waits for Apple any more.
        const std::string sent = appleAnswered(job)
                                     ? "Apple has already answered about " + job.version
                                     : job.version + " went to Apple, but this release stopped before Apple answered";
        // A rejected job for 2.1 whose version was written reads "Apple has already answered about
        // 2.1. Nothing was published, and the version stays written in the project."
        return {"Discard this release?", sent + ". Nothing was published" + written + ".", "Discard",
                job.isWaitingOnUser() ? "Cancel" : "Keep Going"};
    }
    // Reached only for stages before the submission, which is what allows the text to say that
    // nothing was sent.
    return {"Cancel this release?",
            std::string("Nothing has been sent to Apple") +
                (job.versionWrittenToProject ? ". The version stays written in the project" : "") + ".",
            "Cancel Release", "Keep Going"};
}

} // namespace qm::screens
