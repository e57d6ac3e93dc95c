/*
 * Turns the guide's data blocks into Qt widgets. makeBlockView() picks a view class from the kind
 * of block held in the variant, and show() then updates that view in place from a block and the
 * current field texts. A view must go on receiving the kind it was made for, because std::get
 * throws on another. User input leaves through HostingGuideHandlers, which the interactive views
 * hold by reference, so that object must outlive them. Input signals that fire only for the user's
 * own actions, along with comparisons before writing, keep updates from echoing back as input.
 */
#include "Quillmark/UI/CloudflareSetup/HostingGuideBlockViews.hpp"

#include "Quillmark/UI/CloudflareSetup/HostingGuideNumberedList.hpp"
#include "Quillmark/UI/CloudflareSetup/HostingGuideTextView.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/Fonts.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/Spinner.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

using namespace hosting_guide;

constexpr double captionSize = 11;

// There is no default label, so a compiler can warn when a tone is added without a mapping. The
// return after the switch covers a value outside the enumerators.
kit::Tone kitTone(hosting_guide::Tone tone) {
    switch (tone) {
    case hosting_guide::Tone::secondary:
        return kit::Tone::secondaryLabel;
    case hosting_guide::Tone::red:
        return kit::Tone::red;
    case hosting_guide::Tone::orange:
        return kit::Tone::orange;
    case hosting_guide::Tone::green:
        return kit::Tone::green;
    }
    return kit::Tone::secondaryLabel;
}

// An empty sentence hides its view, so the layout gives it no room. The text is set even then,
// which leaves no old words behind if the view is shown again.
void showSentence(HostingGuideTextView& view, const Sentence& sentence) {
    view.setGuideText(sentence.text, kitTone(sentence.tone), sentence.caption ? captionSize : calloutSize,
                      sentence.selectable);
    view.setVisible(!sentence.text.empty());
}

// Constructing the layout with an owner installs it there, so the owner must not have a layout
// yet. Widgets added to it become children of the owner and are deleted with it.
QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Plain text format makes Qt show names and addresses literally, even if they contain markup. The
// label has no parent until the caller puts it in a layout.
QLabel* plainLabel(const QFont& font, bool selectable) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    // setSizePolicy() replaces the whole policy, so the height-for-width flag must be part of the
    // new one. It lets a label that wraps from one line to two in a narrow column ask for the
    // extra height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// The member's initializer creates the text view before the constructor body runs, and adding it
// to the layout hands its ownership to this widget. The other views here create their main child
// the same way or in the body.
class SentenceView final : public HostingGuideBlockView {
public:
    SentenceView() {
        column(this, 0)->addWidget(text_);
        text_->setObjectName(QStringLiteral("guideSentence"));
    }
    void show(const Block& block, const HostingGuideFieldValues&) override {
        showSentence(*text_, std::get<Sentence>(block));
    }

private:
    HostingGuideTextView* text_ = new HostingGuideTextView;
};

class InstructionsView final : public HostingGuideBlockView {
public:
    InstructionsView() {
        column(this, 0)->addWidget(list_);
        list_->setObjectName(QStringLiteral("guideInstructions"));
    }
    void show(const Block& block, const HostingGuideFieldValues&) override {
        // The full set of lines is handed over each time, and the list view decides how to display
        // it.
        list_->setLines(std::get<Instructions>(block).lines);
    }

private:
    HostingGuideNumberedList* list_ = new HostingGuideNumberedList;
};

/// Monospaced, selectable lines in a rounded box.
class MonospacedBoxView final : public HostingGuideBlockView {
public:
    // One class serves two kinds of block, and the name tells the two boxes apart for anyone
    // searching by object name. The label is selectable so that its text can be copied.
    MonospacedBoxView(const char* name, double size, kit::Shade fill, double corner, QMargins insets)
        : label_(plainLabel(kit::monospacedFont(size), true)) {
        label_->setObjectName(QString::fromLatin1(name));
        label_->setForegroundRole(QPalette::WindowText);
        auto* card = new kit::CardView(label_, insets);
        card->setFill(fill);
        card->setStroke(std::nullopt);
        card->setCorner(corner);
        column(this, 0)->addWidget(card);
    }
    void show(const Block& block, const HostingGuideFieldValues&) override {
        QString text;
        if (const auto* servers = std::get_if<NameServerBox>(&block)) {
            // The separator goes in front of a name only when there is text already. Names "a" and
            // "b" give "a", a line break and "b", with no blank line at either end.
            for (const auto& name : servers->names)
                text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + kit::qs(name);
        } else {
            // Whatever is not a name server box must be a fixed address box here, or std::get
            // throws.
            text = kit::qs(std::get<FixedAddressBox>(block).feed);
        }
        label_->setText(text);
    }

private:
    QLabel* label_;
};

// Only the text changes after construction. The spinner is left alone by show(), so an update of
// the wording doesn't replace it.
class ProgressRowView final : public HostingGuideBlockView {
public:
    ProgressRowView() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new kit::Spinner(13), 0, Qt::AlignVCenter);
        text_->setObjectName(QStringLiteral("progressText"));
        row->addWidget(text_, 1, Qt::AlignVCenter);
    }
    void show(const Block& block, const HostingGuideFieldValues&) override {
        text_->setGuideText(plainGuideText(std::get<ProgressRow>(block).text), kit::Tone::secondaryLabel, calloutSize,
                            false);
    }

private:
    HostingGuideTextView* text_ = new HostingGuideTextView;
};

// The row has fixed content, so show() has nothing to do. The color and pixel ratio of the mark
// are read once, at construction.
class SignedInView final : public HostingGuideBlockView {
public:
    SignedInView() {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* mark = new QLabel;
        mark->setPixmap(kit::symbolPixmap("checkmark.circle.fill", kit::systemGreen(), 14, qApp->devicePixelRatio()));
        row->addWidget(mark);
        auto* text = plainLabel(kit::systemFont(calloutSize), false);
        text->setText(QStringLiteral("Signed in."));
        text->setObjectName(QStringLiteral("signedIn"));
        text->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(text, 1);
    }
    void show(const Block&, const HostingGuideFieldValues&) override {}
};

// One connection serves the button for its whole life. The click reads action_ when it happens, so
// show() can give the button another meaning without reconnecting it.
class ButtonView final : public HostingGuideBlockView {
public:
    explicit ButtonView(const HostingGuideHandlers& handlers) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 0);
        row->addWidget(button_);
        row->addStretch(1);
        kit::setSmallControl(*button_);
        QObject::connect(button_, &QPushButton::clicked, this, [this, &handlers] {
            // Calling an empty std::function throws, so a handler that was not set simply makes
            // the click do nothing.
            if (handlers.act)
                handlers.act(action_);
        });
    }
    void show(const Block& block, const HostingGuideFieldValues&) override {
        const auto& b = std::get<Button>(block);
        action_ = b.action;
        button_->setText(kit::actionTitle(kit::qs(b.title)));
        // The object name follows the action, so a search by name finds the button for what it
        // does now, whatever its title says.
        button_->setObjectName(actionObjectName(b.action));
        button_->setEnabled(b.enabled);
        kit::setProminent(*button_, b.prominent);
    }

private:
    QPushButton* button_ = kit::pushButton(QString(), kit::ControlSize::regular);
    // This value stands only until the first show() sets the real action.
    Action action_ = Action::begin;
};

class AccountPickerView final : public HostingGuideBlockView {
public:
    explicit AccountPickerView(const HostingGuideHandlers& handlers) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(picker_);
        row->addStretch(1);
        picker_->setObjectName(QStringLiteral("accountPicker"));
        picker_->setAccessibleName(QStringLiteral("Account"));
        picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // QComboBox emits activated when the user chooses, not when show() calls
        // setCurrentIndex(), so an update doesn't come back as a pick.
        QObject::connect(picker_, &QComboBox::activated, this, [&handlers](int index) {
            // The sign is tested before the cast, since -1 would become a huge unsigned index.
            if (handlers.pickAccount && index >= 0)
                handlers.pickAccount(static_cast<std::size_t>(index));
        });
    }
    void show(const Block& block, const HostingGuideFieldValues&) override {
        const auto& p = std::get<AccountPicker>(block);
        QStringList names;
        for (const auto& account : p.accounts)
            names << kit::qs(account.name);
        QStringList shown;
        for (int i = 0; i < picker_->count(); ++i)
            shown << picker_->itemText(i);
        // The items are rebuilt only when the names differ, so a refresh with the same accounts
        // leaves the list alone. Showing "Home" and "Work" twice in a row only sets the index the
        // second time. Accounts are compared by name alone, which suffices because the handler
        // receives a position and looks the account up itself.
        if (shown != names) {
            picker_->clear();
            picker_->addItems(names);
        }
        picker_->setCurrentIndex(static_cast<int>(p.selected));
    }

private:
    QComboBox* picker_ = new QComboBox;
};

class AddressEntryView final : public HostingGuideBlockView {
public:
    explicit AddressEntryView(const HostingGuideHandlers& handlers) {
        auto* layout = column(this, 4);
        field_->setObjectName(QStringLiteral("addressField"));
        field_->setAccessibleName(QStringLiteral("Address"));
        field_->setPlaceholderText(kit::qs(std::string(exampleAddress)));
        field_->setClearButtonEnabled(false);
        feedback_->setObjectName(QStringLiteral("addressFeedback"));
        layout->addWidget(field_);
        layout->addWidget(feedback_);
        // textEdited fires for the user's edits but not for setText(), so text copied in by show()
        // is not sent back to the session. Typed text reaches the session first, and the next
        // show() then finds both equal and leaves the field alone.
        QObject::connect(field_, &QLineEdit::textEdited, this, [&handlers](const QString& text) {
            if (handlers.editDomain)
                handlers.editDomain(text.toStdString());
        });
    }
    void show(const Block& block, const HostingGuideFieldValues& values) override {
        const auto& entry = std::get<AddressEntry>(block);
        // Only a change from outside is copied in, so typing keeps its cursor.
        if (field_->text().toStdString() != values.domain)
            field_->setText(kit::qs(values.domain));
        field_->setEnabled(entry.enabled);
        // Feedback without text is hidden, so the entry shrinks to the field alone.
        showSentence(*feedback_, entry.feedback);
    }

private:
    QLineEdit* field_ = new QLineEdit;
    HostingGuideTextView* feedback_ = new HostingGuideTextView;
};

// Rows are reused by position: show() first matches their number to the list, then refills each
// one. The layout must hold nothing but rows, because its item count is taken as the number of
// rows.
class StepListView final : public HostingGuideBlockView {
public:
    StepListView() { rows_ = column(this, 6); }
    void show(const Block& block, const HostingGuideFieldValues&) override {
        const auto& list = std::get<StepList>(block);
        while (static_cast<std::size_t>(rows_->count()) < list.rows.size())
            rows_->addWidget(makeRow());
        while (static_cast<std::size_t>(rows_->count()) > list.rows.size())
            delete rows_->takeAt(rows_->count() - 1)->widget();
        for (std::size_t i = 0; i < list.rows.size(); ++i) {
            auto* row = rows_->itemAt(static_cast<int>(i))->widget();
            const auto& data = list.rows[i];
            // The parts are found by the names makeRow() gives them and used without a null check,
            // so the names in both places must change together.
            auto* mark = row->findChild<QLabel*>(QStringLiteral("stepMark"));
            auto* spinner = row->findChild<kit::Spinner*>(QStringLiteral("stepSpinner"));
            auto* title = row->findChild<QLabel*>(QStringLiteral("stepTitle"));
            title->setText(kit::qs(data.title));
            // The mark and the spinner share one box, and just one of them is visible: the spinner
            // for the current step, the mark for the others.
            spinner->setVisible(data.mark == StepList::Mark::current);
            mark->setVisible(data.mark != StepList::Mark::current);
            const bool done = data.mark == StepList::Mark::done;
            // Redrawn at each show(), so the tertiary color follows the palette in force at that
            // moment. For the current step the mark is hidden, so the plain circle chosen for it
            // is not seen.
            mark->setPixmap(kit::symbolPixmap(done ? "checkmark.circle.fill" : "circle",
                                              done ? kit::systemGreen()
                                                   : kit::color(kit::Tone::tertiaryLabel, QApplication::palette()),
                                              14, qApp->devicePixelRatio()));
            mark->setAccessibleName(done ? QStringLiteral("Done") : QStringLiteral("Not started"));
            // Exposes the step's state on the row itself as a number, readable without looking at
            // pixmaps or visibility. The property is separate from the label that bears the same
            // name.
            row->setProperty("stepMark", static_cast<int>(data.mark));
        }
    }

private:
    // Builds an empty row without a parent. Adding it to the layout gives it one, and show() fills
    // in the title and picks which of the two indicators appears.
    static QWidget* makeRow() {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("stepRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* box = new QWidget;
        // The fixed size keeps the titles aligned. The spinner is made with 13 and the mark with
        // 14, so without an 18 by 18 box the text could shift when a step becomes current.
        box->setFixedSize(18, 18);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        auto* mark = new QLabel;
        mark->setObjectName(QStringLiteral("stepMark"));
        mark->setAlignment(Qt::AlignCenter);
        auto* spinner = new kit::Spinner(13);
        spinner->setObjectName(QStringLiteral("stepSpinner"));
        boxLayout->addWidget(mark, 0, Qt::AlignCenter);
        boxLayout->addWidget(spinner, 0, Qt::AlignCenter);
        layout->addWidget(box, 0, Qt::AlignVCenter);
        auto* title = plainLabel(kit::systemFont(calloutSize), false);
        title->setObjectName(QStringLiteral("stepTitle"));
        title->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(title, 1, Qt::AlignVCenter);
        return row;
    }
    QVBoxLayout* rows_;
};

// The four fields are addressed by position: account ID 0, bucket 1, key ID 2, secret 3. The table
// in the constructor, the placeholder lines and the array in show() all rely on this order, so a
// new or moved field must change in each of them.
class KeyFieldsView final : public HostingGuideBlockView {
public:
    explicit KeyFieldsView(const HostingGuideHandlers& handlers) {
        auto* layout = column(this, 8);
        const struct {
            HostingGuideKeyField field;
            const char* label;
            const char* name;
        } fields[] = {{HostingGuideKeyField::accountID, "Account ID", "accountIDField"},
                      {HostingGuideKeyField::bucket, "Bucket", "bucketField"},
                      {HostingGuideKeyField::keyID, "Access Key ID", "keyIDField"},
                      {HostingGuideKeyField::secret, "Secret Access Key", "secretField"}};
        for (const auto& f : fields) {
            auto* holder = new QWidget;
            auto* stack = column(holder, 4);
            auto* label = plainLabel(kit::systemFont(calloutSize, kit::Weight::medium), false);
            label->setText(QString::fromLatin1(f.label));
            auto* edit = new QLineEdit;
            edit->setObjectName(QString::fromLatin1(f.name));
            edit->setAccessibleName(QString::fromLatin1(f.label));
            label->setBuddy(edit);
            stack->addWidget(label);
            stack->addWidget(edit);
            layout->addWidget(holder);
            edits_.push_back(edit);
            // Copied into a local and captured by value, because the table and the loop's
            // reference are gone by the time the user types.
            const HostingGuideKeyField which = f.field;
            QObject::connect(edit, &QLineEdit::textEdited, this, [&handlers, which](const QString& text) {
                if (handlers.editKeyField)
                    handlers.editKeyField(which, text.toStdString());
            });
        }
        edits_[0]->setPlaceholderText(QStringLiteral("32 letters and digits"));
        edits_[2]->setPlaceholderText(QStringLiteral("32 letters and digits"));
        edits_[3]->setPlaceholderText(QStringLiteral("Secret Access Key"));
        // Password mode masks only the display. text() still returns what was typed, so the
        // comparison in show() works for this field too.
        edits_[3]->setEchoMode(QLineEdit::Password);
    }
    void show(const Block& block, const HostingGuideFieldValues& values) override {
        // The bucket's hint comes with the block, so unlike the other three it is set again at
        // each show().
        edits_[1]->setPlaceholderText(kit::qs(std::get<KeyFields>(block).bucketPrompt));
        const std::string* texts[] = {&values.accountID, &values.bucket, &values.keyID, &values.secret};
        // The loop runs over the edits, so the array above needs at least as many entries. A field
        // is written only when its text differs, because setText() would move the cursor to the
        // end while the user types in the middle.
        for (std::size_t i = 0; i < edits_.size(); ++i)
            if (edits_[i]->text().toStdString() != *texts[i])
                edits_[i]->setText(kit::qs(*texts[i]));
    }

private:
    // These pointers don't own the fields. The holder widgets do, and they live as long as this
    // view.
    std::vector<QLineEdit*> edits_;
};

} // namespace

// Creates the view but doesn't fill it; the caller gives it a parent and calls show(). The
// handlers are passed on by reference to the views that take input, so a temporary must not be
// given here.
HostingGuideBlockView* makeBlockView(const Block& block, const HostingGuideHandlers& handlers) {
    return std::visit(
        [&](const auto& b) -> HostingGuideBlockView* {
            using T = std::decay_t<decltype(b)>;
            // The kind is settled at compile time for each alternative of the variant. The final
            // else takes whatever is left, which is meant for the key fields. A new kind of block
            // needs its own branch above it, or it would compile, become a KeyFieldsView and throw
            // in show().
            if constexpr (std::is_same_v<T, Sentence>)
                return new SentenceView;
            else if constexpr (std::is_same_v<T, Instructions>)
                return new InstructionsView;
            else if constexpr (std::is_same_v<T, NameServerBox>)
                return new MonospacedBoxView("nameServers", 12, kit::Shade{kit::Tone::label, 0.10}, 8,
                                             QMargins(10, 10, 10, 10));
            else if constexpr (std::is_same_v<T, FixedAddressBox>)
                return new MonospacedBoxView("fixedAddress", 12.5, kit::Shade{kit::Tone::label, 0.06}, 6,
                                             QMargins(10, 7, 10, 7));
            else if constexpr (std::is_same_v<T, ProgressRow>)
                return new ProgressRowView;
            else if constexpr (std::is_same_v<T, SignedInRow>)
                return new SignedInView;
            else if constexpr (std::is_same_v<T, Button>)
                return new ButtonView(handlers);
            else if constexpr (std::is_same_v<T, AccountPicker>)
                return new AccountPickerView(handlers);
            else if constexpr (std::is_same_v<T, AddressEntry>)
                return new AddressEntryView(handlers);
            else if constexpr (std::is_same_v<T, StepList>)
                return new StepListView;
            else
                return new KeyFieldsView(handlers);
        },
        block);
}

// Gives each action a fixed name that doesn't depend on the wording of the button, so a changed
// title doesn't break a lookup.
QString actionObjectName(Action action) {
    switch (action) {
    case Action::begin:
        return QStringLiteral("guideAction_begin");
    case Action::signIn:
        return QStringLiteral("guideAction_signIn");
    case Action::chooseAccount:
        return QStringLiteral("guideAction_chooseAccount");
    case Action::acceptOffer:
        return QStringLiteral("guideAction_acceptOffer");
    case Action::useResult:
        return QStringLiteral("guideAction_useResult");
    case Action::checkConnection:
        return QStringLiteral("guideAction_checkConnection");
    case Action::useTypedKey:
        return QStringLiteral("guideAction_useTypedKey");
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

} // namespace qm
