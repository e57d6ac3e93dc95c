/*
 * Defines a stateless type whose inline size() is constantly 1.
 */
#pragma once

struct LeanGadget {
    int size() const { return 1; }
};
