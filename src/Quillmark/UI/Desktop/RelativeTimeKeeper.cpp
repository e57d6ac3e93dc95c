/*
 * Each scheduled step runs retell_ and then schedules the next, so every followed date has its own
 * chain of steps. follow() raises generation_, which ends the older chain at its next step, and
 * following no date starts no new one.
 */
#include "Quillmark/UI/Desktop/RelativeTimeKeeper.hpp"

#include "Platform/Concurrency/Clock.hpp"
#include "Quillmark/UI/Desktop/Scheduler.hpp"

namespace qm {

RelativeTimeKeeper::RelativeTimeKeeper(Scheduler& scheduler, Clock& clock, QObject& owner,
                                       std::function<void()> retell)
    : scheduler_(scheduler), clock_(clock), owner_(owner), retell_(std::move(retell)) {}

void RelativeTimeKeeper::follow(std::optional<Timestamp> date) {
    if (date == date_)
        return;
    date_ = date;
    ++generation_;
    if (date_)
        scheduleNext();
}

std::chrono::milliseconds RelativeTimeKeeper::staysFor(Timestamp date, Timestamp now) {
    using namespace std::chrono;
    const auto age = duration_cast<milliseconds>(now - date);
    if (age < minutes(1))
        return seconds(1) - age % seconds(1);
    // An age of 5 min 20 s gives 60 s - 20 s = 40 s. An age on an exact minute gives a full
    // minute, so the delay is never zero.
    if (age < hours(1))
        return minutes(1) - age % minutes(1);
    return hours(1) - age % hours(1);
}

void RelativeTimeKeeper::scheduleNext() {
    const auto now = time::toTimestamp(clock_.now());
    scheduler_.schedule(staysFor(*date_, now), owner_, [this, generation = generation_] {
        if (generation != generation_)
            return;
        retell_();
        // retell_ may itself call follow(), so the generation is compared again before going on.
        if (generation == generation_ && date_)
            scheduleNext();
    });
}

} // namespace qm
