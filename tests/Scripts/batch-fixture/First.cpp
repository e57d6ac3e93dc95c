/*
 * Hands out one function-local static, so callers share a single instance.
 */
#include "LeanGadget.hpp"
#include "LeanWidget.hpp"

LeanGadget* leanGadget() {
    static LeanGadget gadget;
    return &gadget;
}
