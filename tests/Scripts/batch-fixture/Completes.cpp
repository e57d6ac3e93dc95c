#include "LeanWidget.hpp"

// Never names LeanGadget, yet needs it complete: its header only declares it.
int completesLeanGadget() {
    return leanGadget()->size();
}
