#pragma once

#include <functional>
#include <memory>

#include "app/tform1.hpp"
#include "sandbox.hpp"

// A main window started in a fresh sandbox for each test case: shown, active, and gone with
// the sandbox at the end of the case.
class FormFixture {
public:
    // `prepare` runs in the sandbox before the window starts.
    void setUp(const std::function<void(Sandbox&)>& prepare = {});
    void tearDown();
    // Closes the window and starts a new one in the start-up directory, as a restart does.
    void restart();

    Sandbox& sandbox() { return *sandbox_; }
    TForm1& form() { return *form_; }

private:
    std::unique_ptr<Sandbox> sandbox_;
    std::unique_ptr<TForm1> form_;
};
