#include "LeanWidget.hpp"

// Names LeanGadget, whose header only First.cpp includes.
int namesLeanGadget() {
    LeanGadget gadget;
    return gadget.size();
}
