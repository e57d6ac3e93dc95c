#pragma once

#include "Quillmark/UI/CloudflareSetup/HostingGuideCards.hpp"
#include "Quillmark/UI/Kit/Palette.hpp"

#include <QWidget>

#include <functional>
#include <string>

namespace qm {

/// The point size of the guide's callout text: its steps, progress rows and numbered lines.
inline constexpr double calloutSize = 12;

/// The four fields of the by-hand key.
enum class HostingGuideKeyField { accountID, bucket, keyID, secret };

/// What the guide's blocks report back: a button's action, an account picked, an edit of the address or a key
/// field, a link to open.
struct HostingGuideHandlers {
    std::function<void(hosting_guide::Action)> act;
    std::function<void(std::size_t)> pickAccount;
    std::function<void(const std::string&)> editDomain;
    std::function<void(HostingGuideKeyField, const std::string&)> editKeyField;
    std::function<void(const Url&)> openLink;
};

/// The values the guide's fields show; read by the field blocks at each redraw.
struct HostingGuideFieldValues {
    std::string domain;
    std::string accountID, bucket, keyID, secret;
};

/// One block of a card on screen. Made for a kind of block and kept while the card shows that kind at its place,
/// so a field keeps its focus and cursor while the user types.
class HostingGuideBlockView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    /// Copies the block (of the kind it was made for) and the fields' values onto the screen.
    virtual void show(const hosting_guide::Block& block, const HostingGuideFieldValues& values) = 0;
};

/// A new view for the kind of `block`, reporting through `handlers` (which must outlive it).
HostingGuideBlockView* makeBlockView(const hosting_guide::Block& block, const HostingGuideHandlers& handlers);

/// The object name of a block's button: "guideAction_" and the action ("guideAction_begin", …).
QString actionObjectName(hosting_guide::Action action);

} // namespace qm
