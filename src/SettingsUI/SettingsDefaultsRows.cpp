/*
 * Rows that bind a switch or a pop-up menu directly to a stored setting. A user's choice only
 * writes to the store; the watch then notices the changed value and calls the row back, which
 * updates the control, runs the change action and queues the notifications. Writes from elsewhere
 * take the same path, so both kinds have the same effects. The watch runs between show and hide,
 * and each show reads the store again to catch up on what was missed.
 */
#include "SettingsUI/SettingsDefaultsRows.hpp"

#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"

#include <QComboBox>

namespace qm {

namespace {

/// Posts the names on a later turn, after the action that ran before has returned.
std::function<void()> posting(const SettingsNotificationPoster& poster, const std::vector<std::string>& names) {
    // Poster is a reference to the caller's parameter, so the callable copies what it needs. The
    // queue member is itself a reference, so its address is that of the real queue, which must
    // outlive the callable.
    return [queue = &poster.queue, post = poster.post, names] {
        if (names.empty())
            return;
        // The queued job has its own copies of the names and the callback, so it does not depend
        // on the row still existing when it runs.
        queue->post([names, post] {
            for (const auto& name : names)
                if (post)
                    post(name);
        });
    };
}

} // namespace

SettingsDefaultsWatch::SettingsDefaultsWatch(Defaults& store, MainQueue& queue, std::function<std::string()> read,
                                             std::function<void(const std::string&)> changed)
    : store_(&store), queue_(&queue), read_(std::move(read)), changed_(std::move(changed)) {}

void SettingsDefaultsWatch::start() {
    // A second start without a stop keeps the running loop and its baseline.
    if (loop_)
        return;
    // Forgetting the last value makes the next check a first reading, so a change made while
    // stopped is not reported.
    last_.reset();
    loop_ = std::make_unique<ObservationLoop>(*queue_, [this] { check(); });
}

void SettingsDefaultsWatch::stop() {
    loop_.reset();
}

// Reads the value and compares it with the previous reading. Readings of "0", "0", "1" call
// changed_ once, with "1": the first sets the baseline, the second is equal and the third differs.
void SettingsDefaultsWatch::check() {
    (void)store_->revision().get();
    // The result is dropped on purpose: reading the revision is what ties this check to later
    // writes in the store.
    std::string now = read_();
    const bool first = !last_.has_value();
    const bool differs = !first && *last_ != now;
    // Stored before the callback runs, so a later check compares with the value already being
    // reported.
    last_ = now;
    if (differs && changed_)
        changed_(now);
}

// The watch is the last member, so it is destroyed first, while the key and store pointer its
// callbacks use are still there.
SettingsDefaultsToggleRow::SettingsDefaultsToggleRow(std::string symbol, std::vector<QColor> iconColors,
                                                     const QString& title, const std::optional<QString>& subtitle,
                                                     std::string key, bool defaultValue, Defaults& store,
                                                     std::vector<std::string> notificationsToPost,
                                                     std::function<void(bool)> changeAction,
                                                     SettingsNotificationPoster poster, QWidget* parent)
    : SettingsToggleRow(std::move(symbol), std::move(iconColors), title, subtitle, parent), key_(std::move(key)),
      default_(defaultValue), store_(&store),
      watch_(
          store, poster.queue, [this] { return value() ? std::string("1") : std::string("0"); },
          [this, action = std::move(changeAction),
           post = posting(poster, notificationsToPost)](const std::string& now) {
              const bool on = now == "1";
              setOn(on);
              if (action)
                  action(on);
              post();
          }) {
    setOn(value());
    // Only writes the store; the change action and notifications follow from the watch.
    onToggle = [this](bool on) { store_->set(DefaultsKey<bool>{key_, default_}, on); };
}

bool SettingsDefaultsToggleRow::value() const {
    return store_->get(DefaultsKey<bool>{key_, default_});
}

void SettingsDefaultsToggleRow::showEvent(QShowEvent* event) {
    SettingsToggleRow::showEvent(event);
    // The setting may have changed while the row was hidden and the watch stopped, so the switch
    // is refreshed before following resumes.
    setOn(value());
    watch_.start();
}

void SettingsDefaultsToggleRow::hideEvent(QHideEvent* event) {
    SettingsToggleRow::hideEvent(event);
    watch_.stop();
}

// The default is the given one, else the first option's id: options "a" and "b" without a default
// give "a". It reads options_, not the parameter that was moved from, and relies on options_ being
// declared before default_.
SettingsDefaultsSelectionRow::SettingsDefaultsSelectionRow(
    std::string symbol, std::vector<QColor> iconColors, const QString& title, const std::optional<QString>& subtitle,
    std::string key, std::vector<SettingsSelectionOption> options, std::optional<std::string> defaultValue,
    Defaults& store, std::vector<std::string> notificationsToPost, std::function<void(const std::string&)> changeAction,
    SettingsNotificationPoster poster, QWidget* parent)
    : SettingsRow(std::move(symbol), std::move(iconColors), title, subtitle, new QComboBox, parent),
      key_(std::move(key)), options_(std::move(options)),
      default_(defaultValue ? *defaultValue : (options_.empty() ? std::string() : options_.front().id)), store_(&store),
      menu_(static_cast<QComboBox*>(trailing())),
      watch_(
          store, poster.queue, [this] { return selectedValue(); },
          [this, action = std::move(changeAction),
           post = posting(poster, notificationsToPost)](const std::string& now) {
              showValue(now);
              if (action)
                  action(now);
              post();
          }) {
    menu_->setObjectName(QStringLiteral("settingsSelectionMenu"));
    menu_->setAccessibleName(title);
    menu_->setMinimumWidth(120);
    menu_->setMaximumWidth(220);
    menu_->setFixedWidth(160);
    // Entries go in the order of options_, so a menu index is also an index into options_; each
    // carries its id as data for showValue().
    for (const auto& option : options_)
        menu_->addItem(kit::qs(option.title), kit::qs(option.id));
    showValue(selectedValue());
    // The activated signal comes from a user's choice, not from setCurrentIndex(), so showing a
    // value never writes it back.
    connect(menu_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(options_.size()))
            return;
        store_->set(DefaultsKey<std::string>{key_, default_}, options_[static_cast<std::size_t>(index)].id);
    });
}

std::string SettingsDefaultsSelectionRow::selectedValue() const {
    return store_->get(DefaultsKey<std::string>{key_, default_});
}

void SettingsDefaultsSelectionRow::showValue(const std::string& value) {
    // A stored value that is no option's shows no entry.
    menu_->setCurrentIndex(menu_->findData(kit::qs(value)));
}

void SettingsDefaultsSelectionRow::showEvent(QShowEvent* event) {
    SettingsRow::showEvent(event);
    // Catches up with changes made while the row was hidden, before the watch takes its baseline.
    showValue(selectedValue());
    watch_.start();
}

void SettingsDefaultsSelectionRow::hideEvent(QHideEvent* event) {
    SettingsRow::hideEvent(event);
    watch_.stop();
}

} // namespace qm
