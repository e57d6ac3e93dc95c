// Removing an app or taking a release back moves folders to the Trash, and GLib reads HOME and XDG_DATA_HOME once
// per process, at its first move. The private Trash is set as the program starts, before any test: a test that
// moved something first (removing an app to see what its history reading does) fixed the Trash at the user's own,
// and every later test that lists the private one found nothing there.
#include "OperationFixtures.hpp"

namespace qm::testing {
namespace {

[[maybe_unused]] const auto& trashHomeFromTheStart = privateTrashHome();

} // namespace
} // namespace qm::testing
