#pragma once

#include "emoticoncontroller.h"
#include "textmarkup/emoticonanimationdriver.h"

#include <memory>

namespace NuvvTest {

// The generated English emoticon catalogue and a driver on it, made afresh for each test
// function; either can be destroyed early to see what the others do without it.
struct EmoticonDriverFixture
{
    void make()
    {
        catalogue = std::make_unique<EmoticonController>(QStringLiteral("en"), nullptr);
        driver = std::make_unique<EmoticonAnimationDriver>(catalogue.get(), nullptr);
    }

    void reset()
    {
        driver.reset();
        catalogue.reset();
    }

    std::unique_ptr<EmoticonController> catalogue;
    std::unique_ptr<EmoticonAnimationDriver> driver;
};

} // namespace NuvvTest
