/*
 * Forward-declares the type, so including this header alone leaves it incomplete.
 */
#pragma once

struct LeanGadget;

LeanGadget* leanGadget();
