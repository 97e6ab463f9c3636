#pragma once

#include <QProgressDialog>

#include "putback/put_back_host.hpp"

// The progress of a put-back and its Cancel: the put-back runs on the window's thread and calls
// this between images and sectors, which lets the window's events through. The bar shows after a
// moment, so that a short put-back flashes no window.
class PutBackProgress final : public rastek::putback::PutBackHost {
public:
    explicit PutBackProgress(QWidget* over);

    void showProgress(Phase phase, std::uint64_t done, std::uint64_t total) override;
    void processEvents() override;
    bool cancelRequested() override;

private:
    QProgressDialog dialog_;
};
