#include "Quillmark/UI/Presentation/SheetPlacement.hpp"

#include "Quillmark/UI/Presentation/SheetGeometry.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace qm::kit {

namespace {

// What the rule keeps on a sheet while it shows: its own least and largest sizes (before a cap lowered them), the
// cap it applied, the size the sheet wants, and the window's frame before it grew for the sheet and after.
constexpr const char* ownMinimum = "qmSheetOwnMinimum";
constexpr const char* ownMaximum = "qmSheetOwnMaximum";
constexpr const char* appliedMinimum = "qmSheetAppliedMinimum";
constexpr const char* appliedMaximum = "qmSheetAppliedMaximum";
constexpr const char* wantedSize = "qmSheetWantedSize";
constexpr const char* windowBefore = "qmSheetWindowBefore";
constexpr const char* windowGrown = "qmSheetWindowGrown";
constexpr const char* holding = "qmSheetHolding";

bool isSheet(const QWidget& widget) {
    const auto* dialog = qobject_cast<const QDialog*>(&widget);
    return dialog != nullptr && dialog->windowModality() == Qt::WindowModal && dialog->parentWidget() != nullptr;
}

QMargins frameOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect area = window.geometry();
    return {area.left() - frame.left(), area.top() - frame.top(), frame.right() - area.right(),
            frame.bottom() - area.bottom()};
}

/// The height of a window's own menu bar, where it draws one (a desktop's global menu bar takes none).
int menuBarHeight(const QWidget& window) {
    int height = 0;
    for (const QMenuBar* bar : window.findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        if (bar->isVisible() && !bar->isNativeMenuBar())
            height = std::max(height, bar->geometry().bottom() + 1);
    return height;
}

/// The sheets showing on `window` (its own and its sheets' sheets).
std::vector<QDialog*> sheetsOn(QWidget& window) {
    std::vector<QDialog*> sheets;
    for (QDialog* dialog : window.findChildren<QDialog*>())
        if (dialog->isVisible() && isSheet(*dialog) && &SheetPlacement::ownerOf(*dialog) == &window)
            sheets.push_back(dialog);
    return sheets;
}

/// Sets a property for as long as it lives, so the rule doesn't run again on the events its own changes cause.
class Holding final {
public:
    explicit Holding(QWidget& sheet) : sheet_(&sheet) { sheet.setProperty(holding, true); }
    ~Holding() {
        if (sheet_)
            sheet_->setProperty(holding, QVariant());
    }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    QPointer<QWidget> sheet_;
};

} // namespace

SheetPlacement::SheetPlacement(QObject* parent) : QObject(parent) {
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

SheetPlacement::~SheetPlacement() {
    if (auto* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

QWidget& SheetPlacement::ownerOf(const QDialog& sheet) {
    QWidget* owner = sheet.parentWidget()->window();
    while (isSheet(*owner))
        owner = owner->parentWidget()->window();
    return *owner;
}

void SheetPlacement::hold(QDialog& sheet, std::optional<QSize> wanted) {
    if (!isSheet(sheet) || sheet.property(holding).toBool())
        return;
    const Holding guard(sheet);
    QWidget& owner = ownerOf(sheet);

    // The sheet's own limits, as it last set them itself: a cap only lowers them while it is needed.
    if (!sheet.property(ownMinimum).isValid() || sheet.minimumSize() != sheet.property(appliedMinimum).toSize())
        sheet.setProperty(ownMinimum, sheet.minimumSize());
    if (!sheet.property(ownMaximum).isValid() || sheet.maximumSize() != sheet.property(appliedMaximum).toSize())
        sheet.setProperty(ownMaximum, sheet.maximumSize());
    const QSize least = sheet.property(ownMinimum).toSize();
    const QSize most = sheet.property(ownMaximum).toSize();
    if (!wanted)
        wanted = sheet.property(wantedSize).isValid() ? sheet.property(wantedSize).toSize() : sheet.size();
    wanted = wanted->expandedTo(least).boundedTo(most);
    sheet.setProperty(wantedSize, *wanted);

    // A sheet's frame is known once the window manager framed it; until then it gets the frame of its window.
    QMargins sheetFrame = frameOf(sheet);
    if (sheetFrame.isNull())
        sheetFrame = frameOf(owner);
    const QRect free = owner.screen() != nullptr ? owner.screen()->availableGeometry() : QRect();
    const QRect before = owner.geometry();
    const SheetRoom room = roomForSheet(before, frameOf(owner), menuBarHeight(owner), *wanted, sheetFrame, free);

    // Areas without their frames, so the places don't depend on whether the window manager has framed the windows
    // yet.
    if (room.window != before) {
        if (!sheet.property(windowBefore).isValid())
            sheet.setProperty(windowBefore, before);
        owner.setGeometry(room.window);
        sheet.setProperty(windowGrown, room.window);
    }

    const QSize minimum = least.boundedTo(room.sheet);
    const QSize maximum = most.boundedTo(room.sheet.expandedTo(minimum));
    sheet.setProperty(appliedMinimum, minimum);
    sheet.setProperty(appliedMaximum, maximum);
    sheet.setMinimumSize(minimum);
    sheet.setMaximumSize(maximum);
    const QRect area(room.sheetPosition + QPoint(sheetFrame.left(), sheetFrame.top()), room.sheet);
    if (sheet.geometry() != area)
        sheet.setGeometry(area);

    // The other sheets on the window follow where it grew or moved.
    if (room.window != before)
        for (QDialog* other : sheetsOn(owner))
            if (other != &sheet)
                hold(*other);
}

void SheetPlacement::release(QDialog& sheet) {
    const QVariant least = sheet.property(ownMinimum);
    const QVariant most = sheet.property(ownMaximum);
    const QVariant before = sheet.property(windowBefore);
    const QSize grown = sheet.property(windowGrown).toRect().size();
    for (const char* name :
         {ownMinimum, ownMaximum, appliedMinimum, appliedMaximum, wantedSize, windowBefore, windowGrown})
        sheet.setProperty(name, QVariant());
    QPointer<QWidget> owner = sheet.parentWidget() != nullptr ? &ownerOf(sheet) : nullptr;
    // Later, not now: a sheet also hides while it or its window is being destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sheet = QPointer<QDialog>(&sheet), owner, least, most, before, grown] {
            if (sheet && !sheet->isVisible() && least.isValid()) {
                sheet->setMinimumSize(least.toSize());
                sheet->setMaximumSize(most.toSize());
            }
            // A window that grew for the sheet takes back its size, unless the user changed it meanwhile.
            if (owner && owner->isVisible() && before.isValid() && owner->size() == grown)
                owner->setGeometry(before.toRect());
        },
        Qt::QueuedConnection);
}

bool SheetPlacement::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize) ||
        !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    if (!isSheet(*widget)) {
        // A window that moved or changed its size takes its sheets along.
        if ((type == QEvent::Move || type == QEvent::Resize) && widget->isVisible())
            for (QDialog* sheet : sheetsOn(*widget))
                hold(*sheet);
        return false;
    }
    auto& sheet = static_cast<QDialog&>(*widget);
    if (type == QEvent::Hide) {
        release(sheet);
        return false;
    }
    if (!sheet.isVisible() && type != QEvent::Show)
        return false;
    if (type == QEvent::Resize && !sheet.property(holding).toBool() && sheet.property(wantedSize).isValid()) {
        // The sheet changed its own size: that is what it wants now, unless the cap held it back.
        const QSize now = sheet.size();
        const QSize cap = sheet.property(appliedMaximum).toSize();
        const QSize wanted = sheet.property(wantedSize).toSize();
        sheet.setProperty(wantedSize,
                          now.width() < cap.width() && now.height() < cap.height() ? now : wanted.expandedTo(now));
    }
    hold(sheet);
    return false;
}

namespace {

/// The sheet's screen: where its window is, else where the sheet is.
QScreen* screenOf(const QWidget& sheet) {
    if (auto* parent = sheet.parentWidget())
        return parent->window()->screen();
    return sheet.screen();
}

} // namespace

void fitSheetToContent(QWidget& view) {
    auto* sheet = qobject_cast<QDialog*>(view.window());
    if (sheet == nullptr || sheet->parentWidget() == nullptr || sheet->windowModality() != Qt::WindowModal)
        return;
    // A change inside a scrolling part reaches the sheet's layout through a chain of posted layout requests (the
    // part's own layout, then the scroll area): let it arrive before measuring.
    for (int hop = 0; hop < 3; ++hop)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSize fitting = sheet->sizeHint();
    if (auto* layout = sheet->layout()) {
        layout->activate();
        fitting = sheet->sizeHint();
        // Wrapping text is as tall as the width it gets: a sheet of fixed width measures at that width.
        if (sheet->minimumWidth() == sheet->maximumWidth())
            fitting.setWidth(sheet->minimumWidth());
        if (layout->hasHeightForWidth())
            fitting.setHeight(layout->totalHeightForWidth(fitting.width()));
    }
    std::optional<QSize> room;
    if (auto* screen = screenOf(*sheet)) {
        // The frame's title bar and borders take their share of the screen too.
        const QSize frame = sheet->frameGeometry().size() - sheet->geometry().size();
        room = screen->availableGeometry().size() - frame;
    }
    const QSize wanted = fittedSheetSize(fitting, sheet->size(), room).value_or(sheet->size());
    // Shown, it goes where the rule for every sheet puts it: inside its window, which grows for it if it can.
    if (sheet->isVisible())
        SheetPlacement::hold(*sheet, wanted);
    else
        sheet->resize(wanted);
}

} // namespace qm::kit
