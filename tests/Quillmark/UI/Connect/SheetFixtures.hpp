#pragma once

// What the tests of the connect flow's sheets share: the connect fixtures and the sheet helpers of every UI test.
#include "ConnectFixtures.hpp"
#include "Quillmark/UI/Support/Screenshots.hpp"
#include "Quillmark/UI/Support/SheetTesting.hpp"
