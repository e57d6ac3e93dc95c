// The kit's views on the offscreen platform: what they show, how they answer clicks, drags and copies.
#include "Platform/Concurrency/Clock.hpp"
#include "Platform/Files/Files.hpp"
#include "Quillmark/UI/Kit/AppIconView.hpp"
#include "Quillmark/UI/Kit/Badges.hpp"
#include "Quillmark/UI/Kit/Buttons.hpp"
#include "Quillmark/UI/Kit/CardView.hpp"
#include "Quillmark/UI/Kit/CodeSnippetView.hpp"
#include "Quillmark/UI/Kit/DetailsTextView.hpp"
#include "Quillmark/UI/Kit/DraggableFileView.hpp"
#include "Quillmark/UI/Kit/DropZoneView.hpp"
#include "Quillmark/UI/Kit/KeyboardFocus.hpp"
#include "Quillmark/UI/Kit/Labels.hpp"
#include "Quillmark/UI/Kit/PageView.hpp"
#include "Quillmark/UI/Kit/ProblemCardView.hpp"
#include "Quillmark/UI/Kit/ProgressRingView.hpp"
#include "Quillmark/UI/Kit/StepPillView.hpp"
#include "Quillmark/UI/Kit/Symbols.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/RecordingWorkspace.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace qm::kit {
namespace {

using namespace std::chrono_literals;

/// Counts the pixels of an image that aren't fully transparent.
int paintedPixels(const QImage& image) {
    int painted = 0;
    // Half-transparent edges count as painted, so callers ask for a small minimum, such as 20, and
    // not for an exact number.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++painted;
    return painted;
}

// Asks through the accessibility interface, as a screen reader does. A widget without one gives an
// empty string, which fails the caller's comparison instead of crashing the test.
QString accessibleValue(QWidget& widget) {
    auto* interface = QAccessible::queryAccessibleInterface(&widget);
    return interface == nullptr ? QString() : interface->text(QAccessible::Value);
}

TEST(SymbolsTest, KnownNamesPaintAndUnknownNamesGiveNothing) {
    for (const auto name : knownSymbols()) {
        const QPixmap pixmap = symbolPixmap(name, Qt::black, 24);
        ASSERT_FALSE(pixmap.isNull()) << name;
        // A pixmap can be valid and still blank, so its pixels are counted as well.
        EXPECT_GT(paintedPixels(pixmap.toImage()), 20) << name;
        EXPECT_FALSE(symbolIcon(name, Qt::black).isNull()) << name;
    }
    for (const char* unknown : {"", "applelogo", "xcode", "gearshape.2.fill.bogus"}) {
        EXPECT_TRUE(symbolPixmap(unknown, Qt::black, 24).isNull()) << unknown;
        EXPECT_TRUE(symbolIcon(unknown, Qt::black).isNull()) << unknown;
        EXPECT_FALSE(isKnownSymbol(unknown));
    }
}

TEST(SymbolsTest, PaintingIntoAPainterDrawsKnownNamesOnly) {
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The unknown name goes first, while the image is still clear: any pixel found afterwards
    // could only be its doing.
    EXPECT_FALSE(paintSymbol(painter, "applelogo", QRectF(0, 0, 24, 24), Qt::black));
    EXPECT_EQ(paintedPixels(image), 0);
    EXPECT_TRUE(paintSymbol(painter, "hammer.fill", QRectF(0, 0, 24, 24), Qt::black));
    painter.end();
    EXPECT_GT(paintedPixels(image), 20);
}

TEST(SymbolsTest, AKnockedOutSymbolLetsWhatLiesBelowShowThroughItsInnerMarks) {
    // "info.circle.fill" is a disc with a white "i": knocked out, the "i" is a hole in a disc of the tint.
    const QImage plain = symbolPixmap("info.circle.fill", Qt::white, 40).toImage();
    const QImage knocked = knockoutSymbolPixmap("info.circle.fill", Qt::white, 40).toImage();
    const QPoint stem(20, 24); // on the "i"
    const QPoint rim(20, 5);   // on the disc, outside the "i"
    EXPECT_EQ(qAlpha(plain.pixel(stem)), 255) << "painted plainly, the white mark is there, white on white";
    // The same point is opaque when painted plainly, so a hole here comes from the knocking out
    // and not from a badly chosen point.
    EXPECT_EQ(qAlpha(knocked.pixel(stem)), 0);
    EXPECT_EQ(knocked.pixelColor(rim), QColor(Qt::white));
    EXPECT_EQ(qAlpha(knocked.pixel(0, 0)), 0) << "outside the symbol stays clear";
    EXPECT_TRUE(knockoutSymbolPixmap("applelogo", Qt::white, 40).isNull());
    // Every name still paints something when knocked out.
    for (const auto name : knownSymbols())
        EXPECT_GT(paintedPixels(knockoutSymbolPixmap(name, Qt::white, 24).toImage()), 20) << name;
}

TEST(LabelsTest, TextsArePlainAndTitlesShowAmpersands) {
    auto* label = bodyLabel(QStringLiteral("<b>Tom & Jerry</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->wordWrap());
    delete label;
    // Qt takes a single "&" in a button's title for a shortcut mark and hides it; doubled, it
    // shows as one.
    EXPECT_EQ(actionTitle(QStringLiteral("Build & Release")), QStringLiteral("Build && Release"));
    const QString tip = plainToolTip(QStringLiteral("<img src=x> & more"));
    // Qt decides by itself whether a tool tip is rich text, so a name with tags in it has to be
    // escaped to show as written.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img src=x&gt;")));
    EXPECT_TRUE(Qt::mightBeRichText(tip)); // shown by Qt as the escaped text, not as an image
}

TEST(CardViewTest, CapsuleCornerFollowsHeightAndStrokeIsOptional) {
    CardView card(new QLabel(QStringLiteral("Pill")), QMargins(8, 4, 8, 4));
    card.resize(120, 30);
    EXPECT_EQ(card.effectiveCorner(), 16);
    card.setCapsule(true);
    // As a capsule the corner is half the height: 15 at 30 and, after the resize, 22 at 44 without
    // a further call. Otherwise it is the fixed 16.
    EXPECT_EQ(card.effectiveCorner(), 15);
    card.resize(120, 44);
    EXPECT_EQ(card.effectiveCorner(), 22);
    card.setCapsule(false);
    EXPECT_EQ(card.effectiveCorner(), 16);
    card.setStroke(std::nullopt);
    EXPECT_FALSE(card.stroke().has_value());
}

TEST(PageViewTest, ColumnFollowsTheVisibleWidth) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->addWidget(titleLabel(QStringLiteral("A page")));
    PageView page(column, true, 640, 40);
    page.resize(656, 500);
    page.show();
    // The column's width is settled by layout events, so they are run after each resize before it
    // is read.
    QApplication::processEvents();
    // Measured against the viewport and not the page, since a scroll bar or frame may take part of
    // the width. The 56 is the one in pageGeometry.
    EXPECT_EQ(page.column()->width(), page.viewport()->width() - 56);
    page.resize(1200, 500);
    QApplication::processEvents();
    EXPECT_EQ(page.column()->width(), 640);
    // Narrower than the margins: 40 less 56 would be negative, so the column stops at 0.
    page.resize(40, 500);
    QApplication::processEvents();
    EXPECT_EQ(page.column()->width(), 0);
}

TEST(PageViewTest, ACentredColumnOfWrappingTextKeepsItsGaps) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* title = titleLabel(QStringLiteral("A title that wraps over two lines when the page is narrow enough"));
    // Forty letters, each replaced by "word ": 200 characters that can break at every space.
    QLabel* body = secondaryLabel(QString(40, QChar('w')).replace(QChar('w'), QStringLiteral("word ")), 15);
    layout->addWidget(title);
    layout->addWidget(body);
    for (const QLabel* label : {title, body})
        EXPECT_TRUE(label->hasHeightForWidth()) << "a wrapping label must be measured at its width";
    PageView page(column, true, 640, 40);
    // At 900 the column has its full 640; at 420 it is narrower, the text takes more lines and the
    // heights have to be worked out anew.
    for (const int width : {900, 420}) {
        page.resize(width, 700);
        page.show();
        QApplication::processEvents();
        // The column is as tall as its text at its width: the body follows the title by the layout's 12 points.
        EXPECT_EQ(page.column()->height(), page.column()->heightForWidth(page.column()->width())) << width;
        // QRect's bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the extra 1: a title on rows 0 to 19 and a body from row 32 are 12 apart.
        EXPECT_EQ(body->geometry().top() - title->geometry().bottom() - 1, 12) << width;
    }
    // New text is measured again (a label's layout request reaches the page in a second round of events).
    body->setText(QStringLiteral("Short."));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(page.column()->height(), page.column()->heightForWidth(page.column()->width()));
}

class AppIconViewTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"qm-icon-"};
    // The tests change this project's icon path and name and display it again, so one tile sees it
    // go through several states.
    Project project = Project::make(Uuid::random(), "Notes", "/nowhere/Notes.xcodeproj", ContainerKind::project,
                                    "Notes", "Release", "Notes", "com.example.notes", std::nullopt, SigningSetup{},
                                    ArchiveFormat::zip, Readiness::ready(), Timestamp{});

    // One flat colour fills the image, so a single pixel tells which version was loaded. Writing
    // the same name again replaces the file in place, which the test of changed icons relies on.
    std::filesystem::path writePng(const std::string& name, QColor colour) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(colour);
        const auto file = folder.path() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
        return file;
    }
};

TEST_F(AppIconViewTest, ReadsTheIconOnceUntilItChanges) {
    AppIconView tile(64);
    EXPECT_EQ(tile.sizeHint(), QSize(64, 64));
    tile.display(project);
    EXPECT_TRUE(tile.image().isNull());
    EXPECT_EQ(tile.name(), QStringLiteral("Notes"));
    testing::saveScreenshot(tile, "app-icon-placeholder");

    project.appIconPath = (folder.path() / "AppIcon.png").string();
    tile.display(project); // a file that isn't there yet
    EXPECT_TRUE(tile.image().isNull());
    // The count is kept and compared, not fixed at a number: what matters is that displaying the
    // same project again doesn't raise it.
    const int triedMissing = tile.imageLoads();
    tile.display(project);
    EXPECT_EQ(tile.imageLoads(), triedMissing) << "a missing file is not tried again until something changes";

    // The path stays the same and only the file appears, so the tile must look at the disk on each
    // display and can't just compare paths.
    writePng("AppIcon.png", Qt::red);
    tile.display(project);
    ASSERT_FALSE(tile.image().isNull());
    EXPECT_EQ(tile.image().pixelColor(10, 10), QColor(Qt::red));
    const int loads = tile.imageLoads();
    tile.display(project);
    tile.display(project);
    EXPECT_EQ(tile.imageLoads(), loads);

    // Rewritten in place with a new modification time: read again.
    writePng("AppIcon.png", Qt::blue);
    // Two writes in quick succession may carry the same modification time. Moving it on by two
    // seconds makes the change certain to show.
    std::filesystem::last_write_time(*project.appIconPath, std::filesystem::last_write_time(*project.appIconPath) + 2s);
    tile.display(project);
    EXPECT_EQ(tile.image().pixelColor(10, 10), QColor(Qt::blue));

    // A rename keeps the icon; removing the path brings the letter back.
    project.name = "Jotter";
    // Displaying again with the same file must still take up the new name, which the placeholder's
    // letter depends on once the icon is gone.
    tile.display(project);
    EXPECT_FALSE(tile.image().isNull());
    project.appIconPath.reset();
    tile.display(project);
    EXPECT_TRUE(tile.image().isNull());
    EXPECT_EQ(tile.name(), QStringLiteral("Jotter"));
}

TEST_F(AppIconViewTest, ReadsTheLargestImageOfAnIcnsFile) {
    const auto small = writePng("small.png", Qt::green);
    QImage large(128, 128, QImage::Format_ARGB32);
    large.fill(Qt::green);
    const auto largeFile = folder.path() / "large.png";
    ASSERT_TRUE(large.save(QString::fromStdString(largeFile.string()), "PNG"));
    const auto icns = folder.path() / "AppIcon.icns";
    // png2icns (icnsutils) writes a real .icns, as Xcode's compiler would.
    const std::string command = "png2icns '" + icns.string() + "' '" + largeFile.string() + "' > /dev/null 2>&1";
    // Needs png2icns on the machine's path: without it the command gives a non-zero status and the
    // test stops here, before a missing file could be mistaken for a fault of the tile.
    ASSERT_EQ(std::system(command.c_str()), 0);
    project.appIconPath = icns.string();
    AppIconView tile(64);
    tile.display(project);
    ASSERT_FALSE(tile.image().isNull());
    // The image keeps its own 128 pixels although the tile is 64, so it isn't scaled down on
    // loading.
    EXPECT_EQ(tile.image().width(), 128);
    tile.show();
    testing::saveScreenshot(tile, "app-icon-icns");
    (void)small;
}

TEST(DropZoneTest, FindsTheProjectAmongDroppedItems) {
    TemporaryFolder folder{"qm-drop-"};
    // Xcode's projects and workspaces are folders, so an empty directory with the right ending
    // stands for one. Missing parents are made as well.
    const auto make = [&](const std::filesystem::path& relative) {
        std::filesystem::create_directories(folder.path() / relative);
        return folder.path() / relative;
    };
    // The folder must be there already, as the stream doesn't create it. The stream is a
    // temporary, so the file is written and closed when the statement ends.
    const auto touch = [&](const std::filesystem::path& relative) {
        std::ofstream(folder.path() / relative) << "x";
        return folder.path() / relative;
    };
    const auto direct = make("Direct/App.XcodeProj");
    const auto notes = touch("notes.txt");
    const auto both = make("Both");
    make("Both/App.xcodeproj");
    const auto bothWorkspace = make("Both/App.xcworkspace");
    const auto twoProjects = make("Two");
    make("Two/A.xcodeproj");
    make("Two/B.xcodeproj");
    const auto twoWorkspaces = make("TwoWorkspaces");
    make("TwoWorkspaces/A.xcworkspace");
    make("TwoWorkspaces/B.xcworkspace");
    const auto lonely = make("TwoWorkspaces/Lonely.xcodeproj");
    // Case matters inside a folder: App.XCODEPROJ isn't found there, while App.XcodeProj dropped
    // directly is.
    const auto shouting = make("Shouting");
    make("Shouting/App.XCODEPROJ");
    // The search goes one level down and no further, so a project in a subfolder is not found.
    const auto deep = make("Deep");
    make("Deep/Sub/App.xcodeproj");
    // A project whose name starts with a dot still counts.
    const auto hidden = make("Hidden");
    const auto hiddenProject = make("Hidden/.App.xcodeproj");

    struct Case {
        std::vector<std::filesystem::path> items;
        std::optional<std::filesystem::path> expected;
    };
    // Items are tried in turn, and one that gives nothing passes the search on. A dropped project
    // is taken as it stands. In a folder a sole workspace goes before a sole project, and two of a
    // kind rule that kind out. So Both gives App.xcworkspace, Two gives nothing, and
    // TwoWorkspaces, with two workspaces and one project, gives Lonely.xcodeproj.
    const Case cases[] = {
        {{direct}, direct},
        {{std::filesystem::path(direct.string() + "/")}, std::filesystem::path(direct.string() + "/")}, // ends in "/"
        {{notes, direct}, direct},
        {{both}, bothWorkspace},
        {{twoProjects}, std::nullopt},
        {{twoProjects, both}, bothWorkspace},
        {{twoWorkspaces}, lonely},
        {{shouting}, std::nullopt},
        {{deep}, std::nullopt},
        {{hidden}, hiddenProject},
        {{notes}, std::nullopt},
        {{}, std::nullopt},
        {{folder.path() / "missing"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectInDrop(c.items), c.expected) << (c.items.empty() ? "" : c.items.front().string());
}

TEST(DropZoneTest, HighlightsForAProjectAndHandsItOver) {
    TemporaryFolder folder{"qm-drop-"};
    const auto project = folder.path() / "App.xcodeproj";
    std::filesystem::create_directories(project);
    DropZoneView zone(new QLabel(QStringLiteral("Drop your Xcode project here")));
    zone.resize(400, 240);
    std::optional<std::filesystem::path> dropped;
    zone.onDrop = [&](const std::filesystem::path& path) { dropped = path; };
    zone.show();

    // A web address as plain text is no file, so the zone must neither accept it nor light up.
    QMimeData text;
    text.setText(QStringLiteral("https://example.com"));
    QDragEnterEvent plain(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_FALSE(zone.isHighlighted());

    // The drag events keep a pointer to their mime data and don't copy it, so this has to outlive
    // each event made from it.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(project.string()))});
    // Events are made and sent by hand, as no real drag runs here. The order is that of a drag:
    // the entry turns the highlight on, the drop turns it off and hands the path over.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(zone.isHighlighted());
    testing::saveScreenshot(zone, "drop-zone-highlighted");
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(zone.isHighlighted());
    EXPECT_EQ(dropped, project);

    zone.onDrop = nullptr; // a drop without a receiver is still taken
    QDragEnterEvent enterAgain(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &enterAgain);
    QDropEvent again(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &again);
    EXPECT_TRUE(again.isAccepted());
    testing::saveScreenshot(zone, "drop-zone-plain");
}

TEST(DraggableFileViewTest, DragsAfterMoreThanThreePointsAndRevealsOnDoubleClick) {
    fakes::RecordingWorkspace workspace;
    const std::filesystem::path file = "/tmp/releases/App 1.4.zip";
    DraggableFileView card(file, std::nullopt, QStringLiteral("4.2 MB"), workspace);
    QStringList dragged;
    // Takes the place of running the drag, which would hold the test in an event loop of its own
    // until a drop. It notes the file that would have been dragged.
    card.runDrag = [&](QDrag& drag) { dragged << drag.mimeData()->urls().first().toLocalFile(); };
    card.resize(360, 64);
    card.show();
    EXPECT_EQ(card.accessibleName(), QStringLiteral("App 1.4.zip, 4.2 MB. Drag to upload."));
    EXPECT_TRUE(card.toolTip().contains(QStringLiteral("Double-click to show it in Finder.")));
    testing::saveScreenshot(card, "file-card");

    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(&card, QPoint(23, 20)); // exactly 3 points
    EXPECT_EQ(card.dragsStarted(), 0);
    // Four points from the press at x 20, one more than the three that don't start a drag. Made by
    // hand so that the left button is plainly given as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(24, 20), card.mapToGlobal(QPointF(24, 20)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &move);
    EXPECT_EQ(card.dragsStarted(), 1);
    QMouseEvent further(QEvent::MouseMove, QPointF(60, 20), card.mapToGlobal(QPointF(60, 20)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &further);
    // The pointer goes on moving during a drag; without a memory of the press, each further move
    // would start another one.
    EXPECT_EQ(card.dragsStarted(), 1) << "one press starts one drag";
    EXPECT_EQ(dragged, QStringList{QString::fromStdString(file.string())});

    QTest::mouseDClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(workspace.revealed, std::vector<std::filesystem::path>{file});
    auto* accessible = QAccessible::queryAccessibleInterface(&card);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    // A screen reader can't double-click, so its press action has to do the same and reveal the
    // file a second time.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(workspace.revealed.size(), 2u);
}

TEST(CodeSnippetViewTest, CopiedMarkLastsOneAndAHalfSecondsFromTheFirstPress) {
    ManualClock clock;
    // Tied to the manual clock: nothing runs by itself, and runDue() carries out what is due at
    // the time the clock has been moved to. The test needs no real waiting.
    fakes::ManualScheduler scheduler(clock);
    fakes::RecordingWorkspace workspace;
    // Made on the heap because the test deletes it halfway, to see what becomes of a reset still
    // to come.
    auto* snippet = new CodeSnippetView("SUFeedURL = https://example.com/appcast.xml", QStringLiteral("Copy"),
                                        workspace, scheduler);
    snippet->resize(420, 44);
    snippet->show();
    EXPECT_EQ(snippet->copyButton()->accessibleName(), QStringLiteral("Copy"));
    EXPECT_EQ(snippet->buttonSymbol(), QStringLiteral("doc.on.doc"));
    testing::saveScreenshot(*snippet, "code-snippet");

    QTest::mouseClick(snippet->copyButton(), Qt::LeftButton);
    EXPECT_EQ(workspace.clipboard, std::vector<std::string>{"SUFeedURL = https://example.com/appcast.xml"});
    EXPECT_EQ(snippet->buttonSymbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(snippet->copyButton()->accessibleDescription(), QStringLiteral("Copied"));
    // The name stays "Copy" while the description changes, so the button can still be found by the
    // name it had.
    EXPECT_EQ(snippet->copyButton()->accessibleName(), QStringLiteral("Copy"));
    testing::saveScreenshot(*snippet, "code-snippet-copied");

    clock.advance(1s);
    // The mark's end stays where the first press put it, at 1.5 s: it is still there at 1 s + 499
    // ms and gone 1 ms later. Had this press started the time anew, it would last until 2.5 s.
    QTest::mouseClick(snippet->copyButton(), Qt::LeftButton); // a second press before the mark went
    scheduler.runDue();
    EXPECT_EQ(snippet->buttonSymbol(), QStringLiteral("checkmark"));
    clock.advance(499ms);
    scheduler.runDue();
    EXPECT_EQ(snippet->buttonSymbol(), QStringLiteral("checkmark"));
    clock.advance(1ms);
    scheduler.runDue();
    EXPECT_EQ(snippet->buttonSymbol(), QStringLiteral("doc.on.doc")) << "1.5 s after the first press";
    // The second press changed nothing about the mark, but it did copy again.
    EXPECT_EQ(workspace.clipboard.size(), 2u);

    QTest::mouseClick(snippet->copyButton(), Qt::LeftButton);
    // A reset still waiting must not touch the destroyed widget. Time then moves past the 1.5 s so
    // that it would be due: none may run and none may be left.
    delete snippet; // gone before its mark ends
    clock.advance(2s);
    EXPECT_EQ(scheduler.runDue(), 0u) << "the view is gone: its resets do nothing";
    EXPECT_EQ(scheduler.pending(), 0u);

    // Empty code is copied like any other: the clipboard gets an empty entry instead of the press
    // being passed over.
    CodeSnippetView empty("", QStringLiteral("Copy"), workspace, scheduler);
    empty.copyCode();
    EXPECT_EQ(workspace.clipboard.back(), "");
}

/// Shows `window` at `size` as the active window, where focus marks are drawn. Whether it became active.
bool showActive(QWidget& window, QSize size) {
    window.resize(size);
    window.show();
    // Activation makes sense only once the window is really on the screen, hence the wait for
    // exposure first.
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    QApplication::setActiveWindow(&window);
    // The window system may grant activation later, so events are run until it has or the wait
    // times out. The callers assert on the result, because their focus checks mean nothing in an
    // inactive window.
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
}

/// The contrast of two colours as readers of a screen see it: their relative luminances' ratio, 1 to 21.
double contrast(const QColor& one, const QColor& other) {
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double a = luminance(one);
    const double b = luminance(other);
    // The lighter colour always goes on top, so the order of the arguments doesn't matter. Black
    // and white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The copy button sits on the snippet's pale card: its focus mark has to stand out of it (3:1, as a focus
// indicator wants), not only differ from it.
TEST(CodeSnippetViewTest, TheFocusedCopyButtonShowsAMarkThatStandsOutOfTheCard) {
    ManualClock clock;
    fakes::ManualScheduler scheduler(clock);
    fakes::RecordingWorkspace workspace;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* snippet = new CodeSnippetView("private let updater = AppUpdater()", QStringLiteral("Copy first line"),
                                        workspace, scheduler);
    layout->addWidget(snippet);
    auto* elsewhere = new QPushButton(QStringLiteral("Elsewhere")); // where the keyboard is before
    layout->addWidget(elsewhere);
    ASSERT_TRUE(showActive(window, QSize(420, 100)));

    // Puts the focus elsewhere first, so that the first picture surely lacks the mark. The reason
    // given is Tab, since a style may draw its mark only for focus that came by the keyboard.
    elsewhere->setFocus(Qt::TabFocusReason);
    const QImage plain = snippet->grab().toImage();
    snippet->copyButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(snippet->copyButton()->hasFocus());
    const QImage focused = snippet->grab().toImage();
    testing::saveScreenshot(*snippet, "code-snippet-focused");
    // The pictures are compared point by point, which needs equal sizes.
    ASSERT_EQ(plain.size(), focused.size());
    // Each point is compared with itself before the focus came, so only what the mark changed can
    // count, and only where it changed by 3:1 or more.
    int standingOut = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            standingOut += contrast(plain.pixelColor(x, y), focused.pixelColor(x, y)) >= 3.0 ? 1 : 0;
    const QToolButton& button = *snippet->copyButton();
    // Width plus height is half the way around the button: a mark one pixel thick passes if half
    // of it stands out, which leaves room for rounded corners and soft edges.
    EXPECT_GE(standingOut, button.width() + button.height())
        << "the mark around the " << button.width() << " x " << button.height() << " button";
}

// A sheet's area scrolled down to its end, with a control above it outside the area (History's table above its
// release's notes): Tab from there reaches the area's first control, which comes into view, as does one focused by a
// rebuild.
TEST(FocusInViewTest, TheControlTheKeyboardReachesInAScrolledAreaComesIntoView) {
    // Never called by name: it has to exist while the focus moves.
    const FocusInView focusInView;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* above = new QPushButton(QStringLiteral("Above"));
    layout->addWidget(above);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* first = new QPushButton(QStringLiteral("First"));
    column->addWidget(first);
    // With 600 points between them in a window 240 high, the first and last buttons can't both be
    // in view, so reaching either one takes scrolling.
    column->addSpacing(600);
    auto* last = new QPushButton(QStringLiteral("Last"));
    column->addWidget(last);
    auto* area = new QScrollArea;
    // A scroll area takes keyboard focus by default; Tab from above would then stop at the area
    // itself and not at its first control.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(content);
    layout->addWidget(area);
    ASSERT_TRUE(showActive(window, QSize(300, 240)));
    // The control's rectangle is brought into the viewport's coordinates and must lie inside it
    // whole; a button half scrolled away doesn't count.
    const auto inView = [&](const QWidget* control) {
        return area->viewport()->rect().contains(
            QRect(control->mapTo(area->viewport(), QPoint(0, 0)), control->size()));
    };

    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    above->setFocus(Qt::TabFocusReason);
    // Without this the check after Tab would prove nothing, as the button might have been in view
    // all along.
    ASSERT_FALSE(inView(first));
    QTest::keyClick(above, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(inView(first)) << "Tab reached a control the area doesn't show";

    // Tab has just scrolled up to the first button, so the last is out of view again. This time no
    // key is pressed, so scrolling can't depend on Tab.
    last->setFocus(Qt::OtherFocusReason); // as a rebuild gives it
    EXPECT_TRUE(inView(last)) << "the focus went to a control the area doesn't show";
}

// A rebuild while another window has the keyboard (a sheet that just closed, before the window manager gives it
// back) replaces the section the focus was in: when the window has the keyboard again, it is on the new section's
// primary button, also when that comes before Qt has shown what the rebuild added, not on the link after it.
TEST(RebuildingTest, TheWindowGetsTheKeyboardBackOnTheNewPrimaryButton) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    auto* old = new QPushButton(QStringLiteral("Set Up"));
    column->addWidget(old);
    column->addWidget(new QPushButton(QStringLiteral("See All")));
    layout->addWidget(view);
    ASSERT_TRUE(showActive(window, QSize(300, 200)));
    old->setFocus(Qt::TabFocusReason);
    QWidget other;
    ASSERT_TRUE(showActive(other, QSize(100, 100)));
    // A window that isn't active still remembers its focus widget. This is what the rebuild is
    // about to take away.
    ASSERT_EQ(window.focusWidget(), old);

    QPushButton* primary = nullptr;
    {
        // The braces matter: the guard covers the whole change and ends with the block, before the
        // window is made active again.
        const Rebuilding rebuilding(*view);
        column->removeWidget(old);
        // Hidden and without a parent, the button is out of the window at once, while the object
        // itself lives on until the event loop carries out deleteLater.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
        primary = new QPushButton(QStringLiteral("Build & Release 2.3"));
        // The prominent mark tells this button from the "See All" link that stays behind it in the
        // column.
        setProminent(*primary, true);
        column->insertWidget(0, primary);
    }
    // No events run between the rebuild and this call, so the window becomes active while the new
    // button is still waiting to be shown.
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    // Also guards the message below, which reads the focus widget's text.
    ASSERT_NE(window.focusWidget(), nullptr);
    EXPECT_EQ(window.focusWidget(), primary)
        << "the keyboard is on " << window.focusWidget()->property("text").toString().toStdString();
}

// Filled in throughout: two actions, details and steps. Neither action unfolds the details itself,
// so by problemCardButtons the card gets a "Details" toggle as well.
Problem sampleProblem() {
    Problem problem;
    problem.kind = Problem::Kind::buildFailed;
    problem.title = "The build failed";
    problem.message = "Xcode stopped at an error in ContentView.swift.";
    problem.mainAction = Problem::Action::openInXcode;
    problem.secondaryAction = Problem::Action::tryAgain;
    problem.details = "ContentView.swift:12: error: cannot find 'Foo' in scope";
    problem.howTo = {"Open the file in Xcode.", "Fix the error, then build again."};
    return problem;
}

TEST(ProblemCardViewTest, ButtonsReachTheOwnerAndDetailsUnfoldInPlace) {
    ProblemCardView card(sampleProblem(), false);
    std::vector<Problem::Action> chosen;
    card.onAction = [&](Problem::Action action) { chosen.push_back(action); };
    // The card has no layout around it to give it a size, so it takes the height it asks for
    // itself, and again after unfolding.
    card.resize(560, card.sizeHint().height());
    card.show();
    EXPECT_EQ(card.accessibleName(), QStringLiteral("The build failed"));
    ASSERT_NE(card.mainButton(), nullptr);
    EXPECT_EQ(card.mainButton()->text(), QStringLiteral("Open in Xcode"));
    EXPECT_EQ(card.detailsButton()->text(), QStringLiteral("Details"));
    EXPECT_TRUE(isProminent(*card.mainButton()));
    // Each action's title keeps a margin inside its bezel instead of running into it.
    for (QPushButton* button : {card.mainButton(), card.secondaryButton()})
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 24)
            << button->text().toStdString();
    testing::saveScreenshot(card, "problem-card-folded");

    QTest::mouseClick(card.mainButton(), Qt::LeftButton);
    QTest::mouseClick(card.secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(chosen, (std::vector{Problem::Action::openInXcode, Problem::Action::tryAgain}));

    QTest::mouseClick(card.detailsButton(), Qt::LeftButton);
    EXPECT_TRUE(card.isUnfolded());
    EXPECT_EQ(card.detailsButton()->text(), QStringLiteral("Hide Details"));
    // The steps are found by object name, which the card has to keep for this to work. The size is
    // asserted before the first one is read.
    const auto steps = card.findChildren<QLabel*>(QStringLiteral("howToStep"));
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0]->text(), QStringLiteral("1. Open the file in Xcode."));
    auto* details = card.findChild<DetailsTextView*>();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->text(), QStringLiteral("ContentView.swift:12: error: cannot find 'Foo' in scope"));
    // Unfolding changes the card's contents, and the layout catches up through events; a height
    // asked for earlier could still be the folded one.
    QApplication::processEvents();
    card.resize(560, card.sizeHint().height());
    testing::saveScreenshot(card, "problem-card-unfolded");
    QTest::mouseClick(card.detailsButton(), Qt::LeftButton);
    EXPECT_FALSE(card.isUnfolded());
    EXPECT_EQ(card.detailsButton()->text(), QStringLiteral("Details"));
}

TEST(ProblemCardViewTest, ShowDetailsIsTheCardsOwnAndCancellingIsRed) {
    Problem problem;
    problem.severity = Problem::Severity::warning;
    problem.title = "Not uploaded yet";
    problem.message = "Upload the three files, or cancel the release.";
    // The card answers showDetails itself by folding and unfolding, and the owner's callback never
    // hears of it: two clicks leave `reached` at 0.
    problem.mainAction = Problem::Action::showDetails;
    problem.secondaryAction = Problem::Action::cancelStagedRelease;
    problem.howTo = {"Upload the files."};
    ProblemCardView card(problem, true);
    int reached = 0;
    card.onAction = [&](Problem::Action) { ++reached; };
    QTest::mouseClick(card.mainButton(), Qt::LeftButton);
    EXPECT_TRUE(card.isUnfolded());
    QTest::mouseClick(card.mainButton(), Qt::LeftButton);
    EXPECT_FALSE(card.isUnfolded());
    EXPECT_EQ(reached, 0);
    EXPECT_TRUE(card.secondaryButton()->property("destructive").toBool());
    // Compared under the button's own palette, because textColor works out its red for the palette
    // it is given.
    EXPECT_EQ(card.secondaryButton()->palette().color(QPalette::ButtonText),
              textColor(Tone::red, card.secondaryButton()->palette()));
    card.resize(480, card.sizeHint().height());
    testing::saveScreenshot(card, "problem-card-compact-warning");

    Problem plain;
    plain.title = "Plain";
    plain.message = "Only words.";
    ProblemCardView bare(plain, true);
    // With no action and nothing to unfold, the accessors give null, so a caller has to check
    // before using a button.
    EXPECT_EQ(bare.mainButton(), nullptr);
    EXPECT_EQ(bare.detailsButton(), nullptr);
    EXPECT_TRUE(bare.findChildren<QPushButton*>().isEmpty());
}

TEST(DetailsTextViewTest, FollowsAGrowingLogUntilTheReaderScrollsUp) {
    DetailsTextView box(QStringLiteral("first line"), std::nullopt, 120);
    box.resize(400, 120);
    box.show();
    QString log;
    for (int i = 0; i < 200; ++i) {
        log += QStringLiteral("line %1\n").arg(i);
        // Each call hands over the whole log so far and not just the new line, so the box must
        // notice before the change whether it stood at the end, and go back there after it. It
        // starts with nothing to scroll, which followsEnd counts as the end.
        box.setText(log);
    }
    auto* bar = box.textView()->verticalScrollBar();
    // Without a range to scroll, the next check would compare 0 with 0 and pass whatever the box
    // does.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    testing::saveScreenshot(box, "details-text");

    // Far from the end of 200 lines, as a reader who has scrolled up. The new text replaces the
    // old one, yet the position has to stay at 10.
    bar->setValue(10);
    box.setText(log + QStringLiteral("one more\n"));
    EXPECT_EQ(bar->value(), 10);
}

TEST(ProgressViewsTest, RingAndPillsTellTheirValues) {
    ProgressRingView ring(140);
    // 12.5 percent, a half that percentText rounds up to 13.
    ring.setFraction(0.125);
    EXPECT_EQ(accessibleValue(ring), QStringLiteral("13 percent"));
    auto* ringAccessible = QAccessible::queryAccessibleInterface(&ring);
    EXPECT_EQ(ringAccessible->role(), QAccessible::ProgressBar);
    EXPECT_EQ(ringAccessible->text(QAccessible::Name), QStringLiteral("Release progress"));
    ring.show();
    testing::saveScreenshot(ring, "progress-ring-running");
    ring.setProblem(true);
    testing::saveScreenshot(ring, "progress-ring-problem");
    ring.setComplete(true);
    ring.setProblem(false);
    ring.setFraction(1);
    EXPECT_EQ(accessibleValue(ring), QStringLiteral("100 percent"));
    testing::saveScreenshot(ring, "progress-ring-complete");

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* build = new StepPillView(QStringLiteral("Build"));
    auto* notarize = new StepPillView(QStringLiteral("Notarize with Apple"));
    auto* sign = new StepPillView(QStringLiteral("Sign and package"));
    layout->addWidget(build);
    layout->addWidget(notarize);
    layout->addWidget(sign);
    build->setState(JobProgress::StepState::done, false);
    notarize->setState(JobProgress::StepState::current, false);
    sign->setState(JobProgress::StepState::pending, false);
    row.show();
    EXPECT_EQ(accessibleValue(*build), QStringLiteral("Done"));
    EXPECT_TRUE(notarize->isSpinning());
    EXPECT_EQ(accessibleValue(*sign), QStringLiteral("Not started"));
    testing::saveScreenshot(row, "step-pills-running");

    // The flag stops the current step's spinner and changes its value, though the state itself is
    // still `current`.
    notarize->setState(JobProgress::StepState::current, true);
    EXPECT_FALSE(notarize->isSpinning());
    EXPECT_EQ(accessibleValue(*notarize), QStringLiteral("Stopped"));
    testing::saveScreenshot(row, "step-pills-stopped");
    // The flag is still set, but a finished step ignores it, as pillLook does.
    notarize->setState(JobProgress::StepState::done, true);
    EXPECT_EQ(accessibleValue(*notarize), QStringLiteral("Done"));
}

TEST(BadgesTest, BadgesHaveFixedSizesAndNames) {
    // Badges come without a parent, so unique pointers own the ones that are only looked at.
    std::unique_ptr<QLabel> done(statusBadge(true, 15));
    EXPECT_EQ(done->accessibleName(), QStringLiteral("Done"));
    std::unique_ptr<QLabel> attention(statusBadge(false, 13));
    EXPECT_EQ(attention->accessibleName(), QStringLiteral("Needs attention"));
    std::unique_ptr<QWidget> number(stepNumberBadge(3, true));
    EXPECT_EQ(number->size(), QSize(22, 22));
    std::unique_ptr<QWidget> symbol(symbolBadge("key", systemOrange(), 30));
    EXPECT_EQ(symbol->size(), QSize(30, 30));

    // Makes new badges for the picture: the row deletes its children, and those above would then
    // be deleted a second time by their unique pointers.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->addWidget(statusBadge(true, 15));
    layout->addWidget(statusBadge(false, 15));
    layout->addWidget(stepNumberBadge(1, true));
    layout->addWidget(stepNumberBadge(2, false));
    layout->addWidget(symbolBadge("key", systemOrange(), 30));
    layout->addWidget(symbolBadge("globe", systemGreen(), 30));
    row.show();
    testing::saveScreenshot(row, "badges");
}

} // namespace
} // namespace qm::kit
